/*
 * Runs scripts in a hidden WebKit web view from synchronous test code. Each asynchronous WebKit
 * operation gets a stack struct as user data, which its callback fills in. The caller then spins
 * the GLib main loop until that struct is set. The stack storage is valid only because every wait
 * ends before the function that owns the struct returns.
 */
#include "agreement/engine_page.h"

#include <webkit/webkit.h>

#include <optional>

namespace tarvelo::testing {
namespace {

// Runs the main loop until `done` holds. The engine always answers (with a result or an
// error), and the test's own timeout bounds a hung engine.
template <typename Predicate>
void spin_until(Predicate done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

}  // namespace

EnginePage::EnginePage() {
  // The sink takes the view's floating reference, so this object owns it until the destructor
  // releases it.
  view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()));
  struct Load {
    bool finished = false;
    bool failed = false;
  } load;
  // The wait below relies on `finished`, which WebKit also sets through load-changed after a
  // failed load. `failed` only decides `ready_`.
  const gulong changed = g_signal_connect(view_, "load-changed",
                                          G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                                            if (event == WEBKIT_LOAD_FINISHED) static_cast<Load*>(data)->finished = true;
                                          }),
                                          &load);
  const gulong failed = g_signal_connect(view_, "load-failed",
                                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError*, gpointer data) {
                                           static_cast<Load*>(data)->failed = true;
                                           // FALSE lets any other handlers of the signal run as
                                           // well.
                                           return FALSE;
                                         }),
                                         &load);
  webkit_web_view_load_html(view_, "<!doctype html><title>agreement</title>", "https://agreement.invalid/");
  spin_until([&] { return load.finished; });
  // Both handlers hold the address of the local `load`, so they are disconnected before it goes
  // out of scope.
  g_signal_handler_disconnect(view_, changed);
  g_signal_handler_disconnect(view_, failed);
  ready_ = !load.failed;
}

EnginePage::~EnginePage() { g_object_unref(view_); }

std::expected<std::string, std::string> EnginePage::evaluate(std::string_view script) {
  struct Answer {
    std::optional<std::expected<std::string, std::string>> result;
  } answer;
  // The callback runs from the main loop and writes into `answer` on this stack frame. The spin
  // below keeps the frame alive until it has run.
  webkit_web_view_evaluate_javascript(
      view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto& out = static_cast<Answer*>(data)->result;
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value == nullptr) {
          // The message is copied into the result before the error is freed.
          out = std::unexpected(std::string(error != nullptr ? error->message : "no value"));
          if (error != nullptr) g_error_free(error);
          return;
        }
        // Only string values are accepted, so a script must end in a string.
        if (!jsc_value_is_string(value)) {
          out = std::unexpected(std::string("the script's value is not a string"));
        } else {
          char* text = jsc_value_to_string(value);
          out = std::string(text);
          g_free(text);
        }
        // The value returned by the finish call is owned here and released once it has been read.
        g_object_unref(value);
      },
      &answer);
  spin_until([&] { return answer.result.has_value(); });
  return std::move(*answer.result);
}

}  // namespace tarvelo::testing
