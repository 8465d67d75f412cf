#pragma once
// What the bridge needs from the application that hosts it. Main thread unless a method
// says "any thread".

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "context/app_context.h"

namespace tarvelo::bridge {

class Invocation;

struct WebViewLabels {
  std::string window;
  std::string webview;
};

class Host {
 public:
  virtual ~Host() = default;

  // Any thread (read-only).
  virtual const context::AppContext& app_context() const = 0;
  // Any thread. Runs `task` on the main thread, in posting order. False, and the task
  // dropped, once the run loop has closed.
  virtual bool post_to_main(std::function<void()> task) = 0;
  virtual bool on_main_thread() const = 0;

  virtual std::optional<WebViewLabels> find_webview(std::string_view webview_label) = 0;
  // Evaluates a script in the web view's main frame; does nothing when it is gone.
  virtual void evaluate_script(std::string_view webview_label, const std::string& script) = 0;
  // Hands the call to the first component named `plugin`, under the component-store lock.
  // Nothing when there is no such component; otherwise whether it knew the command.
  virtual std::optional<bool> route_to_component(std::string_view plugin, Invocation& call) = 0;
};

// Any thread. Hands `script` to the web view's main frame: at once on the main thread,
// otherwise posted there behind everything posted before it, so scripts dispatched one
// after another from one thread reach the page in that order. False when it could not be
// handed over (the run loop has closed).
inline bool dispatch_script(Host& host, std::string webview_label, std::string script) {
  if (host.on_main_thread()) {
    host.evaluate_script(webview_label, script);
    return true;
  }
  return host.post_to_main([&host, label = std::move(webview_label), script = std::move(script)] {
    host.evaluate_script(label, script);
  });
}

}  // namespace tarvelo::bridge
