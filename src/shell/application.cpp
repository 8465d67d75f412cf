/*
 * Turns platform callbacks into run events that go through the component store, and keeps the
 * window store, resource tables, event bus and window-event records in step with the native
 * windows. create_window checks the label, builds a hidden native window and its web view with
 * observer handlers, starts the page loading and only then registers the window everywhere.
 * Closing runs close_window, which delivers a close request and then closes the native window
 * unless it was prevented; the destruction callback then drops every record and asks to exit once
 * no window is left. run tears down in a fixed order: it closes the main thread, shuts down the
 * bridge, then clears resources and finally windows.
 */
#include "shell/application.h"

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <locale.h>

#include "bridge/bridge.h"
#include "shell/window_store.h"
#include "shell/asset_protocol.h"
#include "support/url/url.h"
#include "support/utf8.h"

namespace tarvelo::shell {
namespace {

// Returned by create_window whenever is_valid_label rejects the entry's label.
constexpr std::string_view kLabelError =
    "Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`.";

// Converts logical units to physical pixels; for example, 800×600 at scale 2 gives 1600×1200.
platform::Size physical(platform::Size size, double scale) { return {size.width * scale, size.height * scale}; }
platform::Point physical(platform::Point point, double scale) { return {point.x * scale, point.y * scale}; }

// The URL a window entry loads: its absolute URL, or its asset on the local origin.
std::string window_url(const context::WindowEntry& entry) {
  // A parsable absolute URL is normalised through href; text that fails to parse goes to the web
  // view unchanged.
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

// Walks the label one code point at a time, and any invalid UTF-8 rejects it. An empty label never
// enters the loop and passes. ASCII is checked with isalnum, other code points with iswalnum_l in
// C.UTF-8. For example, "main-1" passes, while "a b" fails at the space.
bool is_valid_label(std::string_view label) {
  // Created once and kept for the whole process; if the locale cannot be made it stays null and
  // every non-ASCII code point is rejected.
  static locale_t utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  for (std::size_t i = 0; i < label.size();) {
    // decode advances i past the sequence it read; the loop has no increment of its own.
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

// Holds only the label and looks the window record up on each notification, so size, move and
// scale notifications for a window already removed from the store are dropped; focus and theme
// changes need no record and are always reported.
class Application::WindowHandler final : public platform::WindowObserver {
 public:
  WindowHandler(Application& app, std::string label) : app_(app), label_(std::move(label)) {}

  void on_close_requested() override { app_.close_window(label_); }
  void on_destroyed() override { app_.on_window_destroyed(label_); }
  void on_resized() override {
    if (auto* w = app_.windows_.window(label_)) {
      // Sizes are reported in physical pixels of the content area.
      auto size = physical(w->native->content_frame().size, w->native->scale_factor());
      app_.window_events_.resized(label_, size);
      app_.deliver(WindowEvent{label_, WindowResized{size}});
    }
  }
  void on_moved() override {
    if (auto* w = app_.windows_.window(label_)) {
      // The position uses the outer frame's origin, whereas sizes use the content frame.
      auto position = physical(w->native->outer_frame().origin, w->native->scale_factor());
      app_.window_events_.moved(label_, position);
      app_.deliver(WindowEvent{label_, WindowMoved{position}});
    }
  }
  void on_focus_changed(bool focused) override {
    app_.window_events_.focus_changed(label_, focused);
    app_.deliver(WindowEvent{label_, WindowFocused{focused}});
  }
  void on_scale_factor_changed(double scale) override {
    if (auto* w = app_.windows_.window(label_)) {
      // Uses the new scale passed in rather than asking the native window for its scale factor.
      auto size = physical(w->native->content_frame().size, scale);
      app_.window_events_.scale_factor_changed(label_, scale, size);
      app_.deliver(WindowEvent{label_, WindowScaleFactorChanged{scale, size}});
    }
  }
  void on_theme_changed(platform::Theme theme) override {
    app_.window_events_.theme_changed(label_, theme);
    app_.deliver(WindowEvent{label_, WindowThemeChanged{theme}});
  }

 private:
  Application& app_;
  std::string label_;
};

// Observes one web view and remembers both its own label and its window's label; create_window
// gives both the same label.
class Application::WebViewHandler final : public platform::WebViewObserver {
 public:
  WebViewHandler(Application& app, std::string label, std::string window_label)
      : app_(app), label_(std::move(label)), window_label_(std::move(window_label)) {}

  bool on_navigation(std::string_view url) override { return app_.components_.allow_navigation(url); }
  void on_content_process_terminated() override {
    // Reload from the loop rather than from inside the engine's notification.
    app_.main_thread_.post([&app = app_, label = label_] {
      if (auto* view = app.windows_.webview(label)) view->native->reload();
    });
  }
  void on_file_drag(const platform::DragEvent& event) override {
    auto* window = app_.windows_.window(window_label_);
    // True when the window record is gone or holds exactly one web view.
    bool only_webview = !window || window->webview_labels.size() == 1;
    app_.window_events_.file_drag(window_label_, label_, only_webview, event);
    app_.deliver(WindowEvent{window_label_, WindowFileDrag{event}});
  }

 private:
  Application& app_;
  std::string label_;
  std::string window_label_;
};

// Members are built in declaration order, so main_thread_ exists before components_ and menus_
// that take it, and services_ is built after everything it refers to.
Application::Application(context::AppContext context, std::string invoke_key, platform::Platform& platform,
                         SetupStep setup, FatalReporter report_fatal)
    : context_(std::move(context)),
      invoke_key_(std::move(invoke_key)),
      platform_(platform),
      setup_(std::move(setup)),
      report_fatal_(std::move(report_fatal)),
      main_thread_(platform),
      components_(main_thread_),
      windows_([this](std::string_view label) { close_window(label); }),
      events_([this](const std::string& webview, std::string script) -> std::expected<void, std::string> {
        // A script the bridge cannot dispatch becomes a kLoopClosed error for the event bus.
        if (!bridge::dispatch_script(*this, webview, std::move(script))) return std::unexpected(std::string(kLoopClosed));
        return {};
      }),
      menus_(main_thread_, [&platform](const platform::MenuBar& menu) { platform.install_menu(menu); }),
      services_{context_, main_thread_, windows_, platform, events_, resources_, platform, platform.launcher(), menus_},
      bridge_(std::make_unique<bridge::Bridge>(*this, invoke_key_)) {}

Application::~Application() {
  // Asynchronous commands may still use what the members below hold.
  main_thread_.close();
  // Destroys the bridge right after the close, before the remaining members are destroyed.
  bridge_.reset();
}

// Yields the component store's first initialisation error, or success.
std::expected<void, std::string> Application::initialize_components() {
  return components_.initialize_all(services_, context_.config);
}

int Application::run() {
  int status = platform_.run(*this);
  // The exit_raised_ guard delivers Exit once, whether or not on_will_terminate already raised it.
  raise_exit();
  // Nothing waits for the main thread from here on: waiting callers hear that the loop
  // has closed, and the asynchronous commands finish before anything they may touch
  // (web views, windows, components) is released.
  main_thread_.close();
  bridge_->shut_down();
  resources_.clear();
  windows_.clear();
  return status;
}

// Main thread only. Because a single label names both the window and its web view, the label must
// be free among windows and web views alike. A failure after the native window exists closes that
// window before returning.
std::expected<void, std::string> Application::create_window(const context::WindowEntry& entry) {
  main_thread_.assert_current();
  if (!is_valid_label(entry.label)) return std::unexpected(std::string(kLabelError));
  if (windows_.window(entry.label)) return std::unexpected("a window with label `" + entry.label + "` already exists");
  if (windows_.webview(entry.label)) return std::unexpected("a webview with label `" + entry.label + "` already exists");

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
      // Shown below, once the page has started loading.
      .visible = false,
      .focus = entry.focus && entry.focusable,
      .maximized = entry.maximized,
      .fullscreen = entry.fullscreen,
      .always_on_top = entry.always_on_top,
      .theme = std::nullopt,
  };
  // A missing dimension becomes 0; for example, min_width 300 alone gives {300, 0}.
  if (entry.min_width || entry.min_height) {
    options.min_content_size = platform::Size{entry.min_width.value_or(0), entry.min_height.value_or(0)};
  }
  if (entry.max_width || entry.max_height) {
    // A missing dimension becomes 1e9; for example, max_height 800 alone gives {1e9, 800}.
    options.max_content_size = platform::Size{entry.max_width.value_or(1e9), entry.max_height.value_or(1e9)};
  }
  // A position is set only when both coordinates are given; one alone is ignored.
  if (entry.x && entry.y) options.position = platform::Point{*entry.x, *entry.y};
  if (entry.theme) {
    // Any setting other than Dark maps to Light.
    options.theme = *entry.theme == context::ThemeSetting::Dark ? platform::Theme::Dark : platform::Theme::Light;
  }

  // The handler is owned here until every step succeeds, and is only then moved into
  // window_handlers_.
  auto window_handler = std::make_unique<WindowHandler>(*this, entry.label);
  auto native_window = platform_.create_window(options, *window_handler);
  if (!native_window) return std::unexpected("failed to create window");

  // Combines the bridge's scripts for this window and web view with the components' page scripts;
  // a failure here aborts creation.
  auto user_scripts = bridge_->page_scripts(entry.label, entry.label, components_.page_scripts());
  if (!user_scripts) {
    native_window->close();
    return std::unexpected(user_scripts.error());
  }
  // Computed once and captured by the scheme handler for every request this web view makes.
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

  // The page starts loading before the window is shown: showing a window for the first time
  // sets up its renderer, which need not delay the page.
  native_webview->load_url(window_url(entry));
  // Since options.visible is false, a window whose entry is not visible stays hidden.
  if (entry.visible) native_window->present();
  platform_.activate();

  // Registration happens only after every native step has succeeded, so a failed creation leaves
  // no records behind.
  windows_.add(entry.label, std::move(native_window), std::move(native_webview));
  resources_.open_window(entry.label, {entry.label});
  window_handlers_.push_back(std::move(window_handler));
  webview_handlers_.push_back(std::move(webview_handler));
  events_.add_webview(entry.label);
  window_events_.created(entry.label, entry.label);
  return {};
}

// Unknown labels are ignored. The shared pointer keeps the Preventable alive for as long as the
// callback holding it lives, and listeners receive its raw pointer inside the event.
void Application::close_window(std::string_view label) {
  main_thread_.assert_current();
  if (!windows_.window(label)) return;
  // The listeners answer while the event is delivered; the decision is read after it.
  auto decision = std::make_shared<Preventable>();
  deliver(WindowEvent{std::string(label), WindowCloseRequested{decision.get()}},
          [this, decision, label = std::string(label)](RunEvent&) {
            // A page listening for close requests of this window decides for itself.
            if (window_events_.close_requested(label)) decision->prevent();
            if (decision->prevented()) return;
            // The window is looked up again because it may have been removed before this callback
            // runs.
            if (auto* record = windows_.window(label)) record->native->close();
          });
}

// Windows are created in configuration order, skipping entries with create unset. The first
// failure reports the error and exits with status 101, so later windows, the setup step and Ready
// never happen.
void Application::on_ready() {
  const auto& pixels = context_.default_window_icon;
  // The default icon pixels are handed over as a 32×32 image.
  platform_.set_application_icon(platform::Icon{32, 32, {pixels.begin(), pixels.end()}});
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
  // The platform gets back exactly the flag it passed in; listeners of Reopen cannot change it.
  return has_visible_windows;
}

void Application::on_will_terminate() { raise_exit(); }

void Application::on_menu_item(std::string_view id) { menus_.item_chosen(id); }

bool Application::on_user_activity(std::string_view activity_type, std::optional<std::string_view> webpage_url) {
  // A web page handed over from another device or a browser: opened like a URL.
  if (activity_type != "NSUserActivityTypeBrowsingWeb" || !webpage_url) return false;
  // A URL that fails to parse is declined; an accepted one is delivered in its normalised href
  // form.
  auto parsed = url::Url::parse(*webpage_url);
  if (!parsed) return false;
  deliver(Opened{{parsed->href()}});
  return true;
}

std::optional<bridge::WebViewLabels> Application::find_webview(std::string_view webview_label) {
  auto* record = windows_.webview(webview_label);
  if (!record) return std::nullopt;
  // Yields the owning window's label first, then the web view's own label.
  return bridge::WebViewLabels{record->window_label, record->label};
}

void Application::evaluate_script(std::string_view webview_label, const std::string& script) {
  // Once the loop has closed the windows are on their way out (or gone, while components
  // that still hold channels are destroyed): nothing reaches a page any more.
  if (main_thread_.closed()) return;
  if (auto* record = windows_.webview(webview_label)) record->native->evaluate_script(script);
}

void Application::deliver(RunEvent event, std::function<void(RunEvent&)> then) {
  // The application's own run callback does nothing; `then` is its part for events whose
  // outcome it decides.
  components_.deliver(std::move(event), std::move(then));
}

void Application::on_window_destroyed(const std::string& label) {
  // The manager forgets the window before anyone hears of its end. The native objects may
  // still be on the call stack that reported the destruction; release them from the loop.
  if (auto* window = windows_.window(label)) {
    // The web view labels are read from the record before remove erases it.
    for (const std::string& webview : window->webview_labels) events_.remove_webview(webview);
  }
  auto released = std::make_shared<WindowStore::Released>(windows_.remove(label));
  resources_.drop_window(label);
  menus_.forget_window(label);
  // The empty task owns the released native objects, so they are destroyed only when the loop
  // disposes of the task.
  main_thread_.post([released] {});
  window_events_.destroyed(label);
  // Once the last window is gone, ExitRequested is delivered with no exit code, and the program
  // exits with 0 unless a listener prevents it.
  deliver(WindowEvent{label, WindowDestroyed{}}, [this](RunEvent&) {
    if (!windows_.empty()) return;
    auto decision = std::make_shared<Preventable>();
    deliver(ExitRequested{std::nullopt, decision.get()}, [this, decision](RunEvent&) {
      if (!decision->prevented()) platform_.exit(0);
    });
  });
}

void Application::raise_exit() {
  if (exit_raised_) return;
  exit_raised_ = true;
  deliver(Exit{});
}

// Every setup failure ends the program with status 101 after reporting the prefixed message.
void Application::fail_setup(const std::string& error) {
  report_fatal_("Failed to setup app: " + error);
  platform_.exit(101);
}

}  // namespace tarvelo::shell
