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

struct ComponentServices;

class Component {
 public:
  virtual ~Component() = default;

  // The key of the component's settings and its command prefix "plugin:{name}|".
  virtual std::string_view name() const = 0;

  // Called during start-up with the services the component may keep and its settings
  // (null when the configuration has none). A component does its own start-up work only
  // the first time.
  virtual std::expected<void, std::string> initialize(ComponentServices& services,
                                                      const boost::json::value* settings) = 0;

  // Every run event, in the order they were raised. The component may act on windows and
  // web views here; what that raises is delivered after this event.
  virtual void on_run_event(RunEvent& event) { (void)event; }

  // Script run at the start of every page (wrapped by the caller), if any.
  virtual std::optional<std::string> page_script() const { return std::nullopt; }

  // Every navigation the main frame is about to make; all components must agree.
  virtual bool allow_navigation(std::string_view url) {
    (void)url;
    return true;
  }

  // A call addressed to this component, with its command name reduced to the part after
  // "|". Returns false when the component does not know the command; otherwise the call
  // is answered through its resolver, now or later. Runs on the main thread, free to act
  // on windows and web views; handlers that run on the task pool reach the main thread
  // through ComponentServices::main_thread.
  virtual bool handle_command(bridge::Invocation& call) {
    (void)call;
    return false;
  }
};

}  // namespace tarvelo::shell
