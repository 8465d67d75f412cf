/*
 * Runs page scripts in a JavaScriptCore context that imitates just enough of a browser: a prelude
 * installs window, a console that records its lines, crypto, Headers, a fetch that always rejects,
 * and a frozen ipc.postMessage that records the posted text. The constructor then runs the
 * start-up scripts from bridge::build_page_scripts, with invoke key kInvokeKey and the labels
 * "main". run returns a value's JSON text or the exception report. eval parses that text into
 * boost::json and records a test failure if the script threw. console, sent and clear_records read
 * and reset the records kept in __page.
 */
#include "page/jsc_page.h"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <boost/json/parse.hpp>

#include "bridge/page_scripts.h"

namespace tarvelo::testing {
namespace {

// What a browser gives the page and the scripts rely on, as little of it as they use.
constexpr std::string_view kWindow = R"js(
globalThis.window = globalThis
const __page = { console: [], sent: [] }
Object.defineProperty(window, '__page', { value: __page })
window.console = Object.fromEntries(['log', 'info', 'warn', 'error'].map((level) => [
  level,
  (...args) => { __page.console.push([level, ...args.map((arg) => (arg instanceof Error ? `${arg.name}: ${arg.message}` : String(arg)))]) },
]))
window.crypto = {
  getRandomValues(array) {
    for (let i = 0; i < array.length; i++) array[i] = Math.floor(Math.random() * 4294967296)
    return array
  },
}
window.Headers = class Headers {
  #entries
  constructor(init = {}) {
    const pairs = Array.isArray(init) ? init : Object.entries(init)
    this.#entries = pairs.map(([name, value]) => [String(name).toLowerCase(), String(value)])
  }
  get(name) {
    const entry = this.#entries.find(([key]) => key === String(name).toLowerCase())
    return entry ? entry[1] : null
  }
  [Symbol.iterator]() {
    return this.#entries[Symbol.iterator]()
  }
}
// The custom scheme is out of reach here, as under a policy that forbids it.
window.fetch = () => Promise.reject(new TypeError('no ipc scheme in this page'))
// The web view's own handler object.
Object.defineProperty(window, 'ipc', {
  value: Object.freeze({ postMessage(text) { __page.sent.push(String(text)) } }),
})
)js";

// Returns empty when no exception is pending; otherwise it returns non-empty text, even without a
// report, and clears the exception so the next evaluation starts clean.
std::string exception_report(JSCContext* context) {
  JSCException* exception = jsc_context_get_exception(context);
  if (!exception) return {};
  char* report = jsc_exception_report(exception);
  std::string text = report ? report : "(exception without a report)";
  g_free(report);
  jsc_context_clear_exception(context);
  return text;
}

}  // namespace

// The prelude runs first because the start-up scripts rely on window and ipc. Failures are
// recorded with ADD_FAILURE rather than thrown, so construction always completes.
JscPage::JscPage(std::vector<std::pair<std::string, std::string>> component_scripts) : context_(jsc_context_new()) {
  if (auto prelude = run(kWindow, "window.js"); !prelude) ADD_FAILURE() << prelude.error();
  bridge::PageScriptInputs inputs{
      .invoke_key = std::string(kInvokeKey),
      .window_label = "main",
      .webview_label = "main",
      .component_scripts = std::move(component_scripts),
  };
  auto scripts = bridge::build_page_scripts(inputs);
  if (!scripts) {
    ADD_FAILURE() << scripts.error();
    return;
  }
  int index = 0;
  for (const std::string& script : *scripts) {
    // Each script gets its own source name, e.g. "start-up-script-0.js", so an exception report
    // shows which script failed.
    auto done = run(script, "start-up-script-" + std::to_string(index++) + ".js");
    if (!done) ADD_FAILURE() << "start-up script " << index - 1 << ": " << done.error();
  }
}

JscPage::~JscPage() { g_object_unref(context_); }

std::expected<std::string, std::string> JscPage::run(std::string_view script, std::string_view source_name) {
  std::string uri(source_name);
  JSCValue* value =
      jsc_context_evaluate_with_source_uri(context_, script.data(), static_cast<gssize>(script.size()), uri.c_str(), 1);
  std::string failure = exception_report(context_);
  if (!failure.empty()) {
    if (value) g_object_unref(value);
    return std::unexpected(failure);
  }
  // "undefined" stands for both an undefined result and a value that JSON cannot write. A string
  // result comes back quoted, as "\"undefined\"", so it cannot be confused with this.
  std::string out = "undefined";
  if (value && !jsc_value_is_undefined(value)) {
    char* json = jsc_value_to_json(value, 0);
    if (json) out = json;
    g_free(json);
    // Clears the exception that failed serialisation leaves behind, so it is not reported by the
    // next run.
    exception_report(context_);  // a value JSON cannot write (a cycle) reads as undefined
  }
  if (value) g_object_unref(value);
  return out;
}

boost::json::value JscPage::eval(std::string_view script) {
  auto result = run(script);
  if (!result) {
    ADD_FAILURE() << "the page threw: " << result.error() << "\nrunning: " << script;
    return nullptr;
  }
  // Undefined results become JSON null, since the text "undefined" is not valid JSON.
  if (*result == "undefined") return nullptr;
  return boost::json::parse(*result);
}

boost::json::array JscPage::console() {
  boost::json::value lines = eval("__page.console");
  return std::move(lines.as_array());
}

boost::json::array JscPage::sent() {
  boost::json::value texts = eval("__page.sent");
  boost::json::array out;
  // The recorded messages are raw texts, and each one is parsed so the tests can compare its
  // fields.
  for (const auto& text : texts.as_array()) out.push_back(boost::json::parse(text.as_string()));
  return out;
}

void JscPage::clear_records() { eval("__page.console.length = 0; __page.sent.length = 0"); }

// The page start-up scripts set window.__SHELL_DOCUMENT__; the native channel in the tests needs
// it to address this page.
std::string JscPage::document_id() { return std::string(eval("window.__SHELL_DOCUMENT__").as_string()); }

}  // namespace tarvelo::testing
