#pragma once
// The application: it answers the platform (launch, windows, web views, quitting), hosts
// the bridge, creates the windows of the configuration, and decides when the program
// ends. Its parts live apart: the component store delivers run events (component_store.h),
// the window store keeps windows and web views (window_store.h), and the main thread takes
// work from other threads (main_thread.h). Components see only ComponentServices.
// Main thread, except where a method says "any thread".

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/host.h"
#include "context/app_context.h"
#include "events/event_bus.h"
#include "platform/platform.h"
#include "shell/component.h"
#include "shell/component_store.h"
#include "shell/main_thread.h"
#include "shell/run_event.h"
#include "shell/services.h"
#include "shell/window_events.h"
#include "shell/window_store.h"

namespace tarvelo::bridge {
class Bridge;
}

namespace tarvelo::shell {

class Application;

// Writes start-up failures; tests capture them.
using FatalReporter = std::function<void(const std::string& line)>;

// The program's own setup step, run once the windows exist.
using SetupStep = std::function<std::expected<void, std::string>(Application&)>;

class Application final : public platform::ApplicationObserver, public bridge::Host {
 public:
  Application(context::AppContext context, std::string invoke_key, platform::Platform& platform,
              SetupStep setup, FatalReporter report_fatal);
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Any thread (read-only data).
  const context::AppContext& context() const { return context_; }
  bridge::Bridge& bridge() { return *bridge_; }
  events::EventBus& events() { return events_; }
  ComponentServices& services() { return services_; }
  MenuStore& menus() { return menus_; }

  // Start-up: components join the store in order; initialize_components runs each one's
  // initialisation in store order, stopping at the first failure.
  void add_component(std::unique_ptr<Component> component) { components_.add(std::move(component)); }
  std::expected<void, std::string> initialize_components();
  std::vector<std::string> component_names() const { return components_.names(); }

  // Enters the run loop and returns the exit status once it has ended and everything the
  // program ran is finished: run events, tasks for the main thread, asynchronous commands.
  int run();

  std::expected<void, std::string> create_window(const context::WindowEntry& entry);

  // platform::ApplicationObserver
  void on_ready() override;
  void on_opened_urls(const std::vector<std::string>& urls) override;
  bool on_reopen(bool has_visible_windows) override;
  void on_will_terminate() override;
  void on_menu_item(std::string_view id) override;
  bool on_user_activity(std::string_view activity_type, std::optional<std::string_view> webpage_url) override;

  // bridge::Host
  const context::AppContext& app_context() const override { return context_; }
  bool post_to_main(std::function<void()> task) override { return main_thread_.post(std::move(task)); }
  bool on_main_thread() const override { return main_thread_.is_current(); }
  std::optional<bridge::WebViewLabels> find_webview(std::string_view webview_label) override;
  void evaluate_script(std::string_view webview_label, const std::string& script) override;
  std::optional<bool> route_to_component(std::string_view plugin, bridge::Invocation& call) override {
    return components_.handle_command(plugin, call);
  }

 private:
  class WindowHandler;
  class WebViewHandler;

  void deliver(RunEvent event, std::function<void(RunEvent&)> then = {});
  // Begins the close sequence as if the user had clicked the window's close button.
  void close_window(std::string_view label);
  void on_window_destroyed(const std::string& label);
  void raise_exit();
  void fail_setup(const std::string& error);

  context::AppContext context_;
  std::string invoke_key_;
  platform::Platform& platform_;
  SetupStep setup_;
  FatalReporter report_fatal_;

  MainThread main_thread_;
  ComponentStore components_;
  // The native observers outlive the native objects in the window store.
  std::vector<std::unique_ptr<WindowHandler>> window_handlers_;
  std::vector<std::unique_ptr<WebViewHandler>> webview_handlers_;
  WindowStore windows_;
  ResourceTables resources_;
  events::EventBus events_;
  WindowEvents window_events_{events_};
  MenuStore menus_;
  ComponentServices services_;
  std::unique_ptr<bridge::Bridge> bridge_;
  bool exit_raised_ = false;
};

// Window and web-view labels: letters and digits of any script, and `-`, `/`, `:`, `_`.
bool is_valid_label(std::string_view label);

}  // namespace tarvelo::shell
