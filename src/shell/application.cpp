#include "shell/application.h"

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <locale.h>

#include "bridge/bridge.h"
#include "shell/asset_protocol.h"
#include "support/url/url.h"
#include "support/utf8.h"

namespace tarvelo::shell {
namespace {

constexpr std::string_view kLabelError =
    "Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`.";

platform::Size physical(platform::Size size, double scale) { return {size.width * scale, size.height * scale}; }
platform::Point physical(platform::Point point, double scale) { return {point.x * scale, point.y * scale}; }

// The URL a window entry loads: its absolute URL, or its asset on the local origin.
std::string window_url(const context::WindowEntry& entry) {
  if (!entry.url.is_asset) {
    auto parsed = url::Url::parse(entry.url.value);
    return parsed ? parsed->href() : entry.url.value;
  }
  std::string_view path = entry.url.value;
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return "shell://localhost/" + std::string(path);
}

std::string window_origin(const context::WindowEntry& entry) {
  if (entry.url.is_asset) return "shell://localhost";
  auto parsed = url::Url::parse(entry.url.value);
  return parsed ? parsed->origin() : "null";
}

}  // namespace

bool is_valid_label(std::string_view label) {
  static locale_t utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  for (std::size_t i = 0; i < label.size();) {
    auto cp = utf8::decode(label, i);
    if (!cp) return false;
    if (*cp == '-' || *cp == '/' || *cp == ':' || *cp == '_') continue;
    if (*cp < 0x80) {
      if (!std::isalnum(static_cast<int>(*cp))) return false;
      continue;
    }
    if (!utf8_locale || !iswalnum_l(static_cast<wint_t>(*cp), utf8_locale)) return false;
  }
  return true;
}

class Application::WindowHandler final : public platform::WindowObserver {
 public:
  WindowHandler(Application& app, std::string label) : app_(app), label_(std::move(label)) {}

  void on_close_requested() override { app_.on_window_close_requested(label_); }
  void on_destroyed() override { app_.on_window_destroyed(label_); }
  void on_resized() override {
    if (auto* w = app_.window(label_)) {
      app_.deliver(WindowEvent{label_, WindowResized{physical(w->native->content_frame().size, w->native->scale_factor())}});
    }
  }
  void on_moved() override {
    if (auto* w = app_.window(label_)) {
      app_.deliver(WindowEvent{label_, WindowMoved{physical(w->native->outer_frame().origin, w->native->scale_factor())}});
    }
  }
  void on_focus_changed(bool focused) override { app_.deliver(WindowEvent{label_, WindowFocused{focused}}); }
  void on_scale_factor_changed(double scale) override {
    if (auto* w = app_.window(label_)) {
      app_.deliver(WindowEvent{label_, WindowScaleFactorChanged{scale, physical(w->native->content_frame().size, scale)}});
    }
  }
  void on_theme_changed(platform::Theme theme) override { app_.deliver(WindowEvent{label_, WindowThemeChanged{theme}}); }

  const std::string& label() const { return label_; }

 private:
  Application& app_;
  std::string label_;
};

class Application::WebViewHandler final : public platform::WebViewObserver {
 public:
  WebViewHandler(Application& app, std::string label, std::string window_label)
      : app_(app), label_(std::move(label)), window_label_(std::move(window_label)) {}

  bool on_navigation(std::string_view url) override {
    std::lock_guard lock(app_.store_mutex_);
    return std::all_of(app_.components_.begin(), app_.components_.end(),
                       [&](const auto& component) { return component->allow_navigation(url); });
  }
  void on_content_process_terminated() override {
    // Reload from the loop rather than from inside the engine's notification.
    app_.platform_.post([&app = app_, label = label_] {
      if (auto* view = app.webview(label)) view->native->reload();
    });
  }
  void on_file_drag(const platform::DragEvent& event) override {
    app_.deliver(WindowEvent{window_label_, WindowFileDrag{event}});
  }

  const std::string& label() const { return label_; }

 private:
  Application& app_;
  std::string label_;
  std::string window_label_;
};

Application::Application(context::AppContext context, std::string invoke_key, platform::Platform& platform,
                         SetupStep setup, FatalReporter report_fatal)
    : context_(std::move(context)),
      invoke_key_(std::move(invoke_key)),
      platform_(platform),
      setup_(std::move(setup)),
      report_fatal_(std::move(report_fatal)),
      bridge_(std::make_unique<bridge::Bridge>(*this, invoke_key_)) {}

Application::~Application() = default;

void Application::add_component(std::unique_ptr<Component> component) {
  std::lock_guard lock(store_mutex_);
  components_.push_back(std::move(component));
}

std::expected<void, std::string> Application::initialize_components() {
  std::lock_guard lock(store_mutex_);
  for (auto& component : components_) {
    auto result = component->initialize(*this, context_.config.plugin_settings(component->name()));
    if (!result) {
      return std::unexpected("failed to initialize plugin `" + std::string(component->name()) + "`: " + result.error());
    }
  }
  return {};
}

std::vector<std::string> Application::component_names() const {
  std::lock_guard lock(store_mutex_);
  std::vector<std::string> names;
  for (const auto& component : components_) names.emplace_back(component->name());
  return names;
}

bool Application::with_component(std::string_view name, const std::function<void(Component&)>& fn) {
  std::lock_guard lock(store_mutex_);
  for (auto& component : components_) {
    if (component->name() == name) {
      fn(*component);
      return true;
    }
  }
  return false;
}

int Application::run() {
  int status = platform_.run(*this);
  raise_exit();
  webviews_.clear();
  windows_.clear();
  return status;
}

std::expected<void, std::string> Application::create_window(const context::WindowEntry& entry) {
  if (!is_valid_label(entry.label)) return std::unexpected(std::string(kLabelError));
  if (window(entry.label)) return std::unexpected("a window with label `" + entry.label + "` already exists");
  if (webview(entry.label)) return std::unexpected("a webview with label `" + entry.label + "` already exists");

  platform::WindowOptions options{
      .label = entry.label,
      .title = entry.title,
      .content_size = {entry.width, entry.height},
      .min_content_size = std::nullopt,
      .max_content_size = std::nullopt,
      .position = std::nullopt,
      .resizable = entry.resizable,
      .maximizable = entry.maximizable,
      .minimizable = entry.minimizable,
      .closable = entry.closable,
      .decorations = entry.decorations,
      .visible = entry.visible,
      .focus = entry.focus && entry.focusable,
      .maximized = entry.maximized,
      .fullscreen = entry.fullscreen,
      .always_on_top = entry.always_on_top,
      .theme = std::nullopt,
  };
  if (entry.min_width || entry.min_height) {
    options.min_content_size = platform::Size{entry.min_width.value_or(0), entry.min_height.value_or(0)};
  }
  if (entry.max_width || entry.max_height) {
    options.max_content_size = platform::Size{entry.max_width.value_or(1e9), entry.max_height.value_or(1e9)};
  }
  if (entry.x && entry.y) options.position = platform::Point{*entry.x, *entry.y};
  if (entry.theme) {
    options.theme = *entry.theme == context::ThemeSetting::Dark ? platform::Theme::Dark : platform::Theme::Light;
  }

  auto window_handler = std::make_unique<WindowHandler>(*this, entry.label);
  auto native_window = platform_.create_window(options, *window_handler);
  if (!native_window) return std::unexpected("failed to create window");

  std::vector<bridge::NamedScript> component_scripts;
  {
    std::lock_guard lock(store_mutex_);
    for (const auto& component : components_) {
      if (auto script = component->page_script()) component_scripts.emplace_back(component->name(), std::move(*script));
    }
  }
  auto user_scripts = bridge_->page_scripts(entry.label, entry.label, component_scripts);
  if (!user_scripts) {
    native_window->close();
    return std::unexpected(user_scripts.error());
  }
  std::string origin = window_origin(entry);
  platform::WebViewOptions webview_options{
      .label = entry.label,
      .user_scripts = std::move(*user_scripts),
      .schemes = {bridge_->ipc_scheme(entry.label),
                  {.scheme = "shell",
                   .handler =
                       [this, origin](platform::HttpRequest request, platform::SchemeResponder respond) {
                         respond(serve_asset(context_.assets, request.url, origin));
                       },
                   .wants_body = [](const platform::HttpRequest&) { return false; }}},
      .ipc_message_handler = bridge_->ipc_message_handler(entry.label),
      .user_agent = entry.user_agent,
      .incognito = entry.incognito,
      .javascript_enabled = !entry.javascript_disabled,
      .drag_drop_enabled = entry.drag_drop_enabled,
      .devtools = entry.devtools.value_or(false),
  };
  auto webview_handler = std::make_unique<WebViewHandler>(*this, entry.label, entry.label);
  auto native_webview = platform_.create_webview(*native_window, webview_options, *webview_handler);
  if (!native_webview) {
    native_window->close();
    return std::unexpected("failed to create window");
  }

  native_window->present();
  platform_.activate();
  native_webview->load_url(window_url(entry));

  std::uint32_t id = next_window_id_++;
  windows_.emplace(id, WindowRecord{id, entry.label, std::move(native_window), {entry.label}});
  webviews_.emplace(entry.label, WebViewRecord{entry.label, entry.label, std::move(native_webview)});
  window_handlers_.push_back(std::move(window_handler));
  webview_handlers_.push_back(std::move(webview_handler));
  return {};
}

WindowRecord* Application::window(std::string_view label) {
  for (auto& [id, record] : windows_) {
    if (record.label == label) return &record;
  }
  return nullptr;
}

WebViewRecord* Application::webview(std::string_view label) {
  auto it = webviews_.find(label);
  return it == webviews_.end() ? nullptr : &it->second;
}

std::vector<const WindowRecord*> Application::windows() const {
  std::vector<const WindowRecord*> out;
  for (const auto& [id, record] : windows_) out.push_back(&record);
  return out;
}

std::vector<const WebViewRecord*> Application::webviews() const {
  std::vector<const WebViewRecord*> out;
  for (const auto& [label, record] : webviews_) out.push_back(&record);
  return out;
}

void Application::close_window(std::string_view label) { on_window_close_requested(std::string(label)); }

void Application::on_ready() {
  platform_.activate();
  for (const auto& entry : context_.config.app.windows) {
    if (!entry.create) continue;
    if (auto created = create_window(entry); !created) return fail_setup(created.error());
  }
  if (setup_) {
    if (auto result = setup_(*this); !result) return fail_setup(result.error());
  }
  deliver(Ready{});
}

void Application::on_opened_urls(const std::vector<std::string>& urls) { deliver(Opened{urls}); }

bool Application::on_reopen(bool has_visible_windows) {
  deliver(Reopen{has_visible_windows});
  return has_visible_windows;
}

void Application::on_will_terminate() { raise_exit(); }

void Application::on_menu_item(std::string_view) {}

std::optional<bridge::WebViewLabels> Application::find_webview(std::string_view webview_label) {
  auto* record = webview(webview_label);
  if (!record) return std::nullopt;
  return bridge::WebViewLabels{record->window_label, record->label};
}

void Application::evaluate_script(std::string_view webview_label, const std::string& script) {
  if (auto* record = webview(webview_label)) record->native->evaluate_script(script);
}

std::optional<bool> Application::route_to_component(std::string_view plugin, bridge::Invocation& call) {
  std::lock_guard lock(store_mutex_);
  for (auto& component : components_) {
    if (component->name() == plugin) return component->handle_command(call);
  }
  return std::nullopt;
}

void Application::deliver(RunEvent event) {
  std::lock_guard lock(store_mutex_);
  for (auto& component : components_) component->on_run_event(*this, event);
  // The application's own run callback does nothing.
}

void Application::on_window_close_requested(const std::string& label) {
  auto* record = window(label);
  if (!record) return;
  Preventable decision;
  deliver(WindowEvent{label, WindowCloseRequested{&decision}});
  if (decision.prevented()) return;
  if ((record = window(label))) record->native->close();
}

void Application::on_window_destroyed(const std::string& label) {
  // The manager forgets the window before anyone hears of its end.
  for (auto it = windows_.begin(); it != windows_.end(); ++it) {
    if (it->second.label != label) continue;
    // The native objects may still be on the call stack that reported the destruction;
    // release them from the loop.
    struct Natives {
      std::unique_ptr<platform::NativeWindow> window;
      std::vector<std::unique_ptr<platform::NativeWebView>> webviews;
    };
    auto natives = std::make_shared<Natives>();
    natives->window = std::move(it->second.native);
    for (const auto& webview_label : it->second.webview_labels) {
      if (auto view = webviews_.find(webview_label); view != webviews_.end()) {
        natives->webviews.push_back(std::move(view->second.native));
        webviews_.erase(view);
      }
    }
    windows_.erase(it);
    platform_.post([natives] {});
    break;
  }
  deliver(WindowEvent{label, WindowDestroyed{}});
  if (!windows_.empty()) return;
  Preventable decision;
  deliver(ExitRequested{std::nullopt, &decision});
  if (!decision.prevented()) platform_.exit(0);
}

void Application::raise_exit() {
  if (exit_raised_) return;
  exit_raised_ = true;
  deliver(Exit{});
}

void Application::fail_setup(const std::string& error) {
  report_fatal_("Failed to setup app: " + error);
  platform_.exit(101);
}

}  // namespace tarvelo::shell
