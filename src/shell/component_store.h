#pragma once
// The components in store order, and the delivery of run events to them. Main thread,
// except where a method says "any thread".
//
// The store is filled during start-up and never changes afterwards. Its lock guards the
// list only, never a component's own code: components may act on windows, web views and
// the application from any of their handlers. Such acts raise run events of their own;
// one raised while another is being delivered, or while a component is running, is
// delivered once that is over, and events are always delivered in the order they were
// raised, each to every component in store order.

#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge.h"
#include "context/config_record.h"
#include "shell/component.h"
#include "shell/main_thread.h"
#include "shell/run_event.h"
#include "shell/services.h"

namespace tarvelo::shell {

class ComponentStore {
 public:
  explicit ComponentStore(const MainThread& main_thread) : main_thread_(main_thread) {}

  // Start-up. Appends a component to the store.
  void add(std::unique_ptr<Component> component);
  // Start-up. Initialises every component in store order with its settings, stopping at
  // the first failure.
  std::expected<void, std::string> initialize_all(ComponentServices& services, const context::ConfigRecord& config);
  // Any thread.
  std::vector<std::string> names() const;

  // Delivers `event` to every component in store order, then calls `then` with it (the
  // application's own part, which reads the components' decisions). Later if a delivery
  // or a component is running now.
  void deliver(RunEvent event, std::function<void(RunEvent&)> then = {});

  // Hands a call to the first component named `plugin`: nothing when there is none,
  // otherwise whether it knew the command.
  std::optional<bool> handle_command(std::string_view plugin, bridge::Invocation& call);
  // Whether every component lets the main frame navigate to `url`.
  bool allow_navigation(std::string_view url);
  // The components' page scripts, in store order.
  std::vector<bridge::NamedScript> page_scripts() const;

 private:
  // Marks component code running on the main thread; the outermost one delivers what
  // was raised meanwhile.
  class Running {
   public:
    explicit Running(ComponentStore& store);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

   private:
    ComponentStore& store_;
  };

  struct Pending {
    RunEvent event;
    std::function<void(RunEvent&)> then;
  };

  std::vector<Component*> snapshot() const;
  void deliver_pending();

  const MainThread& main_thread_;
  mutable std::mutex mutex_;  // the list
  std::vector<std::unique_ptr<Component>> components_;

  // Main thread only.
  std::deque<Pending> pending_;
  int running_ = 0;
  bool delivering_ = false;
};

}  // namespace tarvelo::shell
