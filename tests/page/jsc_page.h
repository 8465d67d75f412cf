#pragma once
// A page without a browser, for testing page scripts: a JavaScriptCore context given the
// little of `window` the bridge's scripts use, running the real start-up scripts of a web
// view (as the bridge builds them) before any test code. No display is needed.
//
// The page's `fetch` fails at once, so every call of `invoke` falls back to the message
// transport (after one console warning) and ends up in `sent()`, where a test reads the
// call and answers it with `__SHELL_INTERNALS__.runCallback` as the native side would.
// Promise jobs run before `run` returns. One thread.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/json/value.hpp>

typedef struct _JSCContext JSCContext;

namespace tarvelo::testing {

class JscPage {
 public:
  // `component_scripts`: (component name, script), as the component store gives them.
  explicit JscPage(std::vector<std::pair<std::string, std::string>> component_scripts = {});
  ~JscPage();
  JscPage(const JscPage&) = delete;
  JscPage& operator=(const JscPage&) = delete;

  // Runs `script` as a classic script of the page: its completion value as JSON text
  // ("undefined" when it has none), or the uncaught exception's report.
  std::expected<std::string, std::string> run(std::string_view script, std::string_view source_name = "test.js");

  // `run`, for scripts that must not throw: an exception fails the current test. The
  // completion value parsed (null for undefined).
  boost::json::value eval(std::string_view script);

  // The console so far: one [level, argument texts...] array per call.
  boost::json::array console();
  // The messages the page has posted to the native side so far, parsed.
  boost::json::array sent();
  // Forgets what `console` and `sent` have shown.
  void clear_records();

  // The id the transport gave this document (`__SHELL_DOCUMENT__`).
  std::string document_id();

  static constexpr std::string_view kInvokeKey = "jscPageInvokeKey0123";

 private:
  JSCContext* context_;
};

}  // namespace tarvelo::testing
