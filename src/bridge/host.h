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
  // Any thread. Runs `task` on the main thread, in posting order.
  virtual void post_to_main(std::function<void()> task) = 0;
  virtual bool on_main_thread() const = 0;

  virtual std::optional<WebViewLabels> find_webview(std::string_view webview_label) = 0;
  // Evaluates a script in the web view's main frame; does nothing when it is gone.
  virtual void evaluate_script(std::string_view webview_label, const std::string& script) = 0;
  // Hands the call to the first component named `plugin`, under the component-store lock.
  // Nothing when there is no such component; otherwise whether it knew the command.
  virtual std::optional<bool> route_to_component(std::string_view plugin, Invocation& call) = 0;
};

}  // namespace tarvelo::bridge
