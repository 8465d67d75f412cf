#pragma once
// The contract between the application and its components (plugins and the built-in
// command families). Main thread unless a method says otherwise.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "shell/run_event.h"

namespace tarvelo::bridge {
class Invocation;
}

namespace tarvelo::shell {

class Application;

class Component {
 public:
  virtual ~Component() = default;

  // The key of the component's settings and its command prefix "plugin:{name}|".
  virtual std::string_view name() const = 0;

  // Called during start-up with the component's settings (null when the configuration
  // has none). A component does its own start-up work only the first time.
  virtual std::expected<void, std::string> initialize(Application& app, const boost::json::value* settings) = 0;

  virtual void on_run_event(Application& app, RunEvent& event) {
    (void)app;
    (void)event;
  }

  // Script run at the start of every page (wrapped by the caller), if any.
  virtual std::optional<std::string> page_script() const { return std::nullopt; }

  // Every navigation the main frame is about to make; all components must agree.
  virtual bool allow_navigation(std::string_view url) {
    (void)url;
    return true;
  }

  // A call addressed to this component, with its command name reduced to the part after
  // "|". Returns false when the component does not know the command; otherwise the call
  // is answered through its resolver, now or later. Runs under the component-store lock:
  // work that needs the store (run events, other components) belongs on the task pool or
  // in a task posted to the main thread.
  virtual bool handle_command(bridge::Invocation& call) {
    (void)call;
    return false;
  }
};

}  // namespace tarvelo::shell
