#pragma once
// The application manager: the compiled-in context, the component store, the window store
// and the run-loop events. It is the platform's application observer. Main thread, except
// where a method says "any thread".

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/app_context.h"
#include "platform/platform.h"
#include "shell/component.h"
#include "shell/run_event.h"

#include "bridge/host.h"

namespace tarvelo::bridge {
class Bridge;
}

namespace tarvelo::shell {

class Application;

// One web view and the window it fills.
struct WebViewRecord {
  std::string label;
  std::string window_label;
  std::unique_ptr<platform::NativeWebView> native;
};

struct WindowRecord {
  std::uint32_t id = 0;
  std::string label;
  std::unique_ptr<platform::NativeWindow> native;
  std::vector<std::string> webview_labels;
};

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
  const std::string& invoke_key() const { return invoke_key_; }
  platform::Platform& platform() { return platform_; }
  bridge::Bridge& bridge() { return *bridge_; }

  // Start-up: components join the store in order; initialize_components runs each one's
  // initialisation in store order, stopping at the first failure.
  void add_component(std::unique_ptr<Component> component);
  std::expected<void, std::string> initialize_components();
  std::vector<std::string> component_names() const;
  // Runs `fn` with the component of that name under the store lock; false when absent.
  bool with_component(std::string_view name, const std::function<void(Component&)>& fn);

  // Enters the run loop; returns the exit status.
  int run();

  // Windows and web views.
  std::expected<void, std::string> create_window(const context::WindowEntry& entry);
  WindowRecord* window(std::string_view label);
  WebViewRecord* webview(std::string_view label);
  std::vector<const WindowRecord*> windows() const;
  std::vector<const WebViewRecord*> webviews() const;
  // Begins the close sequence as if the user had clicked the window's close button.
  void close_window(std::string_view label);

  // platform::ApplicationObserver
  void on_ready() override;
  void on_opened_urls(const std::vector<std::string>& urls) override;
  bool on_reopen(bool has_visible_windows) override;
  void on_will_terminate() override;
  void on_menu_item(std::string_view id) override;

  // bridge::Host
  const context::AppContext& app_context() const override { return context_; }
  void post_to_main(std::function<void()> task) override { platform_.post(std::move(task)); }
  bool on_main_thread() const override { return platform_.is_main_thread(); }
  std::optional<bridge::WebViewLabels> find_webview(std::string_view webview_label) override;
  void evaluate_script(std::string_view webview_label, const std::string& script) override;
  std::optional<bool> route_to_component(std::string_view plugin, bridge::Invocation& call) override;

 private:
  class WindowHandler;
  class WebViewHandler;

  void deliver(RunEvent event);
  void on_window_close_requested(const std::string& label);
  void on_window_destroyed(const std::string& label);
  void raise_exit();
  void fail_setup(const std::string& error);

  context::AppContext context_;
  std::string invoke_key_;
  platform::Platform& platform_;
  SetupStep setup_;
  FatalReporter report_fatal_;
  std::unique_ptr<bridge::Bridge> bridge_;

  mutable std::mutex store_mutex_;
  std::vector<std::unique_ptr<Component>> components_;
  std::vector<std::string> initialized_;

  std::map<std::uint32_t, WindowRecord> windows_;
  std::map<std::string, WebViewRecord, std::less<>> webviews_;
  std::vector<std::unique_ptr<WindowHandler>> window_handlers_;
  std::vector<std::unique_ptr<WebViewHandler>> webview_handlers_;
  std::uint32_t next_window_id_ = 1;
  bool exit_raised_ = false;
  int exit_status_ = 0;
};

// Window and web-view labels: letters and digits of any script, and `-`, `/`, `:`, `_`.
bool is_valid_label(std::string_view label);

}  // namespace tarvelo::shell
