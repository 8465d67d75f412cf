#pragma once
// The real web engine, for tests that compare our code with the engine's: one WebKitGTK
// web view (never shown) holding a blank https page, in which scripts run. Needs a display
// (the tests run under xvfb-run). Main thread only; `evaluate` runs the GLib main loop
// until the engine answers.

#include <expected>
#include <string>
#include <string_view>

typedef struct _WebKitWebView WebKitWebView;

namespace tarvelo::testing {

class EnginePage {
 public:
  EnginePage();
  ~EnginePage();
  EnginePage(const EnginePage&) = delete;
  EnginePage& operator=(const EnginePage&) = delete;

  // False when the page did not load.
  bool ready() const { return ready_; }

  // Runs `script` as a classic script of the page: its completion value as a string (the
  // script must end in a string), or the exception's message.
  std::expected<std::string, std::string> evaluate(std::string_view script);

 private:
  WebKitWebView* view_ = nullptr;
  bool ready_ = false;
};

}  // namespace tarvelo::testing
