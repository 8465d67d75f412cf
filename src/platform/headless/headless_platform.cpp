/*
 * Simulates a desktop entirely in memory: windows, web views and an event loop with no window
 * system behind them. HeadlessPlatform owns the task queue, the screens and raw pointer lists of
 * the live windows and web views. Each object registers when created and removes itself through
 * forget when destroyed. run drains the queue on the calling thread until exit is called. The
 * simulation methods look objects up by label and call the same observer hooks a real platform
 * would. Loads, scripts and edit commands are reported to the optional Sink.
 */
#include "platform/headless/headless_platform.h"

#include <algorithm>
#include <atomic>

#include "platform/headless/mac_folders.h"

namespace tarvelo::platform::headless {
namespace {

// A decorated window's outer height is its content height plus 28, and its content starts 28 below
// the origin.
constexpr double kTitleBarHeight = 28;

// Depth-first, with each item checked before its children, so when ids repeat the first match in
// menu order wins.
const MenuItem* find_item(const std::vector<MenuItem>& items, std::string_view id) {
  for (const MenuItem& item : items) {
    if (item.id == id) return &item;
    if (const MenuItem* found = find_item(item.items, id)) return found;
  }
  return nullptr;
}

// Only these six kinds map to a web-view edit command; any other kind yields an empty view, which
// choose_menu_item treats as no command.
std::string_view edit_command(PredefinedKind kind) {
  switch (kind) {
    case PredefinedKind::Copy: return "copy";
    case PredefinedKind::Cut: return "cut";
    case PredefinedKind::Paste: return "paste";
    case PredefinedKind::SelectAll: return "select-all";
    case PredefinedKind::Undo: return "undo";
    case PredefinedKind::Redo: return "redo";
    default: return {};
  }
}

}  // namespace

// A single primary screen of 1512×982 at scale 2, whose visible frame leaves 25 points free at the
// top.
std::vector<Screen> default_screens() {
  return {Screen{
      .name = "Built-in Display",
      .frame = {{0, 0}, {1512, 982}},
      .visible_frame = {{0, 25}, {1512, 957}},
      .scale_factor = 2.0,
      .primary = true,
  }};
}

class HeadlessWindow final : public NativeWindow {
 public:
  HeadlessWindow(HeadlessPlatform& platform, const WindowOptions& options, WindowObserver& observer)
      : platform_(platform), options_(options), observer_(observer) {
    // Clamped first, because outer_size and the centring below both derive from content_size_.
    content_size_ = clamp(options.content_size);
    const Screen& screen = primary();
    if (options.position) {
      origin_ = *options.position;
    } else {
      // Centred horizontally, a little above the middle vertically.
      Rect area = screen.visible_frame;
      Size outer = outer_size();
      // Example: an undecorated 800×600 window on the default screen gets x = (1512 − 800) / 2 =
      // 356 and y = 25 + (957 − 600) / 3 = 144.
      origin_ = {area.origin.x + (area.size.width - outer.width) / 2,
                 area.origin.y + (area.size.height - outer.height) / 3};
    }
    visible_ = options.visible;
    // Cleared before set_maximized, which returns early when the state already matches and which
    // saves the restore frame.
    maximized_ = false;
    if (options.maximized) set_maximized(true);
    fullscreen_ = options.fullscreen;
  }
  // Unregisters from the platform, and forget clears alive_, so a destruction report still queued
  // by close() is dropped.
  ~HeadlessWindow() override { platform_.forget(this); }

  std::string title() const override { return options_.title; }
  Rect outer_frame() const override {
    // A fullscreen window covers its screen's whole frame. origin_ and content_size_ stay
    // untouched, so leaving fullscreen returns to them.
    if (fullscreen_) return screen().frame;
    return {origin_, outer_size()};
  }
  Rect content_frame() const override {
    if (fullscreen_) return screen().frame;
    double bar = options_.decorations ? kTitleBarHeight : 0;
    return {{origin_.x, origin_.y + bar}, content_size_};
  }
  // Taken from the screen that contains the window's centre, so it changes after a move to another
  // screen.
  double scale_factor() const override { return screen().scale_factor; }
  bool is_maximized() const override { return maximized_; }
  bool is_minimized() const override { return minimized_; }
  bool is_fullscreen() const override { return fullscreen_; }
  bool is_focused() const override { return focused_; }
  // A minimized window counts as hidden even though visible_ stays set; present() clears the
  // minimized flag.
  bool is_visible() const override { return visible_ && !minimized_; }
  bool is_enabled() const override { return true; }
  bool is_decorated() const override { return options_.decorations; }
  bool is_resizable() const override { return options_.resizable; }
  bool is_maximizable() const override { return options_.maximizable; }
  bool is_minimizable() const override { return options_.minimizable; }
  bool is_closable() const override { return options_.closable; }
  bool is_always_on_top() const override { return options_.always_on_top; }

  void set_maximized(bool maximized) override {
    if (maximized == maximized_) return;
    if (maximized) {
      // The frame is saved only on the way in, and restoring returns exactly that origin and
      // content size.
      restore_ = {origin_, content_size_};
      Rect area = screen().visible_frame;
      double bar = options_.decorations ? kTitleBarHeight : 0;
      origin_ = area.origin;
      // The content fills the visible frame minus the title bar: on the default screen, a
      // decorated window's content of 1512×957 becomes 1512×929.
      content_size_ = {area.size.width, area.size.height - bar};
    } else {
      origin_ = restore_.origin;
      content_size_ = restore_.size;
    }
    maximized_ = maximized;
  }
  void minimize() override {
    minimized_ = true;
    // Minimizing drops focus, and on_focus_changed(false) is reported only if the window had
    // focus.
    set_focused(false);
  }
  void set_fullscreen(bool fullscreen) override { fullscreen_ = fullscreen; }
  void popup_menu(const MenuItem& menu, std::optional<Point> at) override {
    // Only one context menu is held; a new popup replaces the previous one, and a pick through
    // choose_menu_item clears it.
    platform_.context_menu_ = ContextMenuState{options_.label, menu, at};
  }
  std::optional<Screen> current_screen() const override {
    // The screen with the largest part of the frame, as the system picks a window's screen.
    const Rect frame = outer_frame();
    const Screen* best = nullptr;
    double best_area = 0;
    for (const Screen& s : platform_.screens_) {
      double width = std::min(frame.origin.x + frame.size.width, s.frame.origin.x + s.frame.size.width) -
                     std::max(frame.origin.x, s.frame.origin.x);
      double height = std::min(frame.origin.y + frame.size.height, s.frame.origin.y + s.frame.size.height) -
                      std::max(frame.origin.y, s.frame.origin.y);
      // The strict comparison keeps the earlier screen on a tie, and a frame that overlaps no
      // screen yields nothing.
      if (width > 0 && height > 0 && width * height > best_area) {
        best = &s;
        best_area = width * height;
      }
    }
    if (!best) return std::nullopt;
    return *best;
  }
  void present() override {
    visible_ = true;
    minimized_ = false;
    // Focus moves only when the options ask for it; the other windows lose focus first, so at most
    // one reports being focused.
    if (options_.focus) {
      for (HeadlessWindow* other : platform_.windows_) {
        if (other != this) other->set_focused(false);
      }
      set_focused(true);
    }
  }
  void close() override {
    // A second close is ignored, so exactly one destruction report is queued.
    if (closing_) return;
    closing_ = true;
    visible_ = false;
    focused_ = false;
    // The loop reports the destruction, as a real window system does.
    auto alive = alive_;
    // The report runs later from run's loop, and the copied flag outlives the window so the check
    // still works there.
    platform_.post([this, alive] {
      if (*alive) observer_.on_destroyed();
    });
  }

  // Simulation.
  const std::string& label() const { return options_.label; }
  WindowObserver& observer() { return observer_; }
  bool closing() const { return closing_; }
  void user_resize(Size size) {
    // Like the constructor, clamps to the minimum and maximum, and reports the resize even when
    // the size did not change.
    content_size_ = clamp(size);
    observer_.on_resized();
  }
  void user_move(Point origin) {
    origin_ = origin;
    observer_.on_moved();
  }
  void set_focused(bool focused) {
    // Nothing is reported when focus is unchanged, so callers can clear focus on every window
    // without spurious events.
    if (focused_ == focused) return;
    focused_ = focused;
    observer_.on_focus_changed(focused);
  }
  WindowState state() const {
    return {options_.label, options_.title, outer_frame(), content_frame(), maximized_, minimized_, fullscreen_,
            focused_, is_visible()};
  }
  void mark_dead() { *alive_ = false; }

 private:
  // Falls back to the first screen when none is marked primary.
  const Screen& primary() const {
    for (const Screen& s : platform_.screens_) {
      if (s.primary) return s;
    }
    return platform_.screens_.front();
  }
  const Screen& screen() const {
    // The screen is chosen by the frame's centre here, unlike current_screen, which picks the
    // largest overlap; a centre on no screen falls back to the primary.
    Point centre{origin_.x + outer_size().width / 2, origin_.y + outer_size().height / 2};
    for (const Screen& s : platform_.screens_) {
      if (s.frame.contains(centre)) return s;
    }
    return primary();
  }
  Size outer_size() const {
    return {content_size_.width, content_size_.height + (options_.decorations ? kTitleBarHeight : 0)};
  }
  // The minimum is applied before the maximum, so the maximum wins when the two conflict.
  Size clamp(Size size) const {
    if (options_.min_content_size) {
      size.width = std::max(size.width, options_.min_content_size->width);
      size.height = std::max(size.height, options_.min_content_size->height);
    }
    if (options_.max_content_size) {
      size.width = std::min(size.width, options_.max_content_size->width);
      size.height = std::min(size.height, options_.max_content_size->height);
    }
    return size;
  }

  HeadlessPlatform& platform_;
  WindowOptions options_;
  WindowObserver& observer_;
  Point origin_;
  Size content_size_;
  Rect restore_;
  bool maximized_ = false;
  bool minimized_ = false;
  bool fullscreen_ = false;
  bool focused_ = false;
  bool visible_ = false;
  bool closing_ = false;
  // Cleared when the window object goes, so a destruction report still queued is dropped.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class HeadlessWebView final : public NativeWebView {
 public:
  HeadlessWebView(HeadlessPlatform& platform, HeadlessWindow& window, const WebViewOptions& options,
                  WebViewObserver& observer)
      : platform_(platform), window_(window), options_(options), observer_(observer) {}
  ~HeadlessWebView() override {
    *alive_ = false;
    platform_.forget(this);
  }

  void load_url(const std::string& url) override {
    // The observer can refuse a navigation; a refused URL leaves url_ unchanged and no load is
    // reported.
    if (!observer_.on_navigation(url)) return;
    url_ = url;
    if (platform_.sink_) platform_.sink_->on_load(options_.label, url_);
  }
  void reload() override {
    // Reports the current URL again, which is empty if nothing has been loaded.
    if (platform_.sink_) platform_.sink_->on_load(options_.label, url_);
  }
  std::string url() const override { return url_; }
  // The window's content size at origin (0, 0), so the bounds follow resizing, maximizing and
  // fullscreen.
  Rect bounds() const override { return {{0, 0}, window_.content_frame().size}; }
  void evaluate_script(const std::string& script) override {
    if (platform_.sink_) platform_.sink_->on_eval(options_.label, script);
  }

  const std::string& label() const { return options_.label; }
  WebViewObserver& observer() { return observer_; }
  HeadlessWindow& window() { return window_; }

  bool scheme_request(HttpRequest request, SchemeResponder respond) {
    // The scheme is the text before the first colon; with no colon, npos makes it the whole URL.
    auto colon = request.url.find(':');
    std::string_view scheme = std::string_view(request.url).substr(0, colon);
    for (const SchemeRegistration& registration : options_.schemes) {
      if (registration.scheme != scheme) continue;
      // A declining wants_body filter removes the body but sets body_withheld, so the handler can
      // tell a withheld body from an empty one.
      if (registration.wants_body && !registration.wants_body(request)) {
        request.body.clear();
        request.body_withheld = true;
      }
      // Answers for a web view that has gone, or for requests of a content process that
      // has ended since, are dropped, as the engine does.
      auto alive = alive_;
      // Captures the flag of the current content process. end_content_process replaces that flag,
      // so responders created before a crash keep the old, cleared one.
      auto process = content_process_;
      registration.handler(std::move(request), [alive, process, respond = std::move(respond)](HttpResponse response) {
        if (*alive && *process) respond(std::move(response));
      });
      // The first registration with a matching scheme handles the request, and later ones are not
      // tried.
      return true;
    }
    return false;
  }
  // The content process ends: the requests it made can no longer be answered.
  void end_content_process() {
    *content_process_ = false;
    // A fresh flag for the next process, so requests made after the crash can be answered again.
    content_process_ = std::make_shared<std::atomic<bool>>(true);
  }
  void post_message(std::string_view text, std::string_view frame_url) {
    if (options_.ipc_message_handler) options_.ipc_message_handler(text, frame_url);
  }
  WebViewState state() const {
    std::vector<std::string> schemes;
    for (const auto& s : options_.schemes) schemes.push_back(s.scheme);
    return {options_.label, url_, options_.user_scripts, schemes};
  }

 private:
  HeadlessPlatform& platform_;
  HeadlessWindow& window_;
  WebViewOptions options_;
  WebViewObserver& observer_;
  std::string url_;
  // Atomic because responders may run on worker threads while the view is destroyed on
  // the main thread.
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  // Replaced rather than reset by end_content_process, so each content process has a flag of its
  // own.
  std::shared_ptr<std::atomic<bool>> content_process_ = std::make_shared<std::atomic<bool>>(true);
};

// The constructing thread counts as the main thread until run records the thread that runs the
// loop.
HeadlessPlatform::HeadlessPlatform(Sink* sink, std::vector<Screen> screens)
    : sink_(sink), screens_(std::move(screens)), main_thread_(std::this_thread::get_id()) {
  // A desktop always has a pointer somewhere: it starts in the middle of the first screen.
  if (!screens_.empty()) {
    const Rect& frame = screens_.front().frame;
    cursor_ = Point{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
  }
}

HeadlessPlatform::~HeadlessPlatform() = default;

// Callable from any thread; the notify wakes run when it is waiting on an empty queue.
void HeadlessPlatform::post(std::function<void()> task) {
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(task));
  }
  queue_changed_.notify_one();
}

bool HeadlessPlatform::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

int HeadlessPlatform::run(ApplicationObserver& observer) {
  observer_ = &observer;
  main_thread_ = std::this_thread::get_id();
  {
    std::lock_guard lock(queue_mutex_);
    // Pushed to the front, so on_ready runs before any task posted before run was called.
    queue_.push_front([this] { observer_->on_ready(); });
  }
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(queue_mutex_);
      // exiting_ is checked before the queue, so tasks still queued when exit is called never run.
      queue_changed_.wait(lock, [this] { return exiting_ || !queue_.empty(); });
      if (exiting_) break;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs outside the lock, so a task can post further tasks without deadlocking.
    task();
  }
  // Hooks reached after run returns find no observer.
  observer_ = nullptr;
  std::lock_guard lock(queue_mutex_);
  // Leftover tasks, including queued destruction reports, are discarded.
  queue_.clear();
  return exit_status_;
}

void HeadlessPlatform::exit(int status) {
  {
    std::lock_guard lock(queue_mutex_);
    // Only the first exit counts, and its status is what run returns.
    if (exiting_) return;
    exiting_ = true;
    exit_status_ = status;
  }
  queue_changed_.notify_all();
}

void HeadlessPlatform::show_about(const AboutPanel& about) {
  if (sink_) sink_->on_about(about);
}

std::unique_ptr<NativeWindow> HeadlessPlatform::create_window(const WindowOptions& options, WindowObserver& observer) {
  auto window = std::make_unique<HeadlessWindow>(*this, options, observer);
  // Only the raw pointer is kept: the caller owns the window, and its destructor removes it from
  // windows_.
  windows_.push_back(window.get());
  return window;
}

std::unique_ptr<NativeWebView> HeadlessPlatform::create_webview(NativeWindow& window, const WebViewOptions& options,
                                                                WebViewObserver& observer) {
  // The static cast assumes the window was made by this platform's create_window.
  auto webview = std::make_unique<HeadlessWebView>(*this, static_cast<HeadlessWindow&>(window), options, observer);
  webviews_.push_back(webview.get());
  return webview;
}

HeadlessWindow* HeadlessPlatform::find_window(std::string_view label) const {
  for (HeadlessWindow* window : windows_) {
    // Closing windows are skipped, so a closed window cannot be found by label even while its
    // object still exists.
    if (window->label() == label && !window->closing()) return window;
  }
  return nullptr;
}

HeadlessWebView* HeadlessPlatform::find_webview(std::string_view label) const {
  for (HeadlessWebView* webview : webviews_) {
    // Web views have no closing state, so the first one with the label is returned.
    if (webview->label() == label) return webview;
  }
  return nullptr;
}

HeadlessWindow* HeadlessPlatform::focused_window() const {
  for (HeadlessWindow* window : windows_) {
    if (window->is_focused() && !window->closing()) return window;
  }
  return nullptr;
}

void HeadlessPlatform::forget(HeadlessWindow* window) {
  // Marked dead before erasure, so its pending on_destroyed task sees the cleared flag.
  window->mark_dead();
  std::erase(windows_, window);
}

void HeadlessPlatform::forget(HeadlessWebView* webview) { std::erase(webviews_, webview); }

bool HeadlessPlatform::user_close(std::string_view label) {
  HeadlessWindow* window = find_window(label);
  if (!window) return false;
  window->observer().on_close_requested();
  return true;
}

void HeadlessPlatform::terminate() {
  if (observer_) observer_->on_will_terminate();
  exit(0);
}

bool HeadlessPlatform::choose_menu_item(std::string_view id) {
  // A pick in a context menu closes it; the item is copied out of it first.
  std::optional<MenuItem> chosen;
  if (context_menu_) {
    if (const MenuItem* found = find_item(context_menu_->menu.items, id)) {
      chosen = *found;
      context_menu_.reset();
    }
  }
  if (!chosen && menu_) {
    if (const MenuItem* found = find_item(menu_->submenus, id)) chosen = *found;
  }
  if (!chosen) return false;
  const MenuItem* item = &*chosen;
  // Submenu headers and disabled items are accepted as handled but do nothing.
  if (item->type == MenuItem::Type::Submenu || !item->enabled) return true;
  if (item->type == MenuItem::Type::Custom) {
    if (observer_) observer_->on_menu_item(item->id);
    return true;
  }
  // Predefined window actions apply to the focused, non-closing window; when there is none, they
  // do nothing.
  HeadlessWindow* key = focused_window();
  switch (item->kind) {
    case PredefinedKind::Quit:
      // Quit goes through terminate: on_will_terminate first, then exit(0).
      terminate();
      break;
    case PredefinedKind::CloseWindow:
      if (key) key->observer().on_close_requested();
      break;
    case PredefinedKind::Minimize:
      if (key) key->minimize();
      break;
    case PredefinedKind::Maximize:
      if (key) key->set_maximized(!key->is_maximized());
      break;
    case PredefinedKind::Fullscreen:
      if (key) key->set_fullscreen(!key->is_fullscreen());
      break;
    case PredefinedKind::About:
      show_about(item->about.value_or(AboutPanel{}));
      break;
    case PredefinedKind::Hide:
      // Hide minimizes every window, which also clears each one's focus.
      for (HeadlessWindow* window : windows_) window->minimize();
      break;
    default:
      // The command goes to every web view inside the focused window; with no focused window, no
      // view matches.
      if (auto command = edit_command(item->kind); !command.empty() && sink_) {
        for (HeadlessWebView* webview : webviews_) {
          if (&webview->window() == key) sink_->on_edit_command(webview->label(), command);
        }
      }
      break;
  }
  return true;
}

void HeadlessPlatform::open_urls(const std::vector<std::string>& urls) {
  if (observer_) observer_->on_opened_urls(urls);
}

bool HeadlessPlatform::user_activity(std::string_view type, std::optional<std::string_view> webpage_url) {
  return observer_ && observer_->on_user_activity(type, webpage_url);
}

bool HeadlessPlatform::reopen() {
  // Tells the observer whether any window is currently shown, meaning visible and not minimized.
  bool visible = std::any_of(windows_.begin(), windows_.end(), [](HeadlessWindow* w) { return w->is_visible(); });
  return observer_ && observer_->on_reopen(visible);
}

bool HeadlessPlatform::user_resize(std::string_view label, Size content_size) {
  HeadlessWindow* window = find_window(label);
  if (!window) return false;
  window->user_resize(content_size);
  return true;
}

bool HeadlessPlatform::user_move(std::string_view label, Point outer_origin) {
  HeadlessWindow* window = find_window(label);
  if (!window) return false;
  window->user_move(outer_origin);
  return true;
}

bool HeadlessPlatform::set_focus(std::string_view label, bool focused) {
  HeadlessWindow* window = find_window(label);
  if (!window) return false;
  if (focused) {
    // Focusing one window unfocuses all the others, while unfocusing affects only the named
    // window.
    for (HeadlessWindow* other : windows_) {
      if (other != window) other->set_focused(false);
    }
  }
  window->set_focused(focused);
  return true;
}

void HeadlessPlatform::set_scale_factor(double scale_factor) {
  for (Screen& screen : screens_) screen.scale_factor = scale_factor;
  // A copy of the list is iterated, so a handler that creates or destroys a window does not
  // invalidate the loop.
  for (HeadlessWindow* window : std::vector(windows_)) window->observer().on_scale_factor_changed(scale_factor);
}

void HeadlessPlatform::set_theme(Theme theme) {
  theme_ = theme;
  for (HeadlessWindow* window : std::vector(windows_)) window->observer().on_theme_changed(theme);
}

bool HeadlessPlatform::drag(std::string_view label, const DragEvent& event) {
  HeadlessWebView* webview = find_webview(label);
  if (!webview) return false;
  webview->observer().on_file_drag(event);
  return true;
}

bool HeadlessPlatform::crash(std::string_view label) {
  HeadlessWebView* webview = find_webview(label);
  if (!webview) return false;
  // The process flag is cleared before the observer hears of the crash, so responders held from
  // earlier requests are already cut off.
  webview->end_content_process();
  webview->observer().on_content_process_terminated();
  return true;
}

bool HeadlessPlatform::scheme_request(std::string_view label, HttpRequest request, SchemeResponder respond) {
  HeadlessWebView* webview = find_webview(label);
  return webview && webview->scheme_request(std::move(request), std::move(respond));
}

bool HeadlessPlatform::post_message(std::string_view label, std::string_view text, std::string_view frame_url) {
  HeadlessWebView* webview = find_webview(label);
  if (!webview) return false;
  webview->post_message(text, frame_url);
  return true;
}

std::vector<WindowState> HeadlessPlatform::window_states() const {
  std::vector<WindowState> out;
  for (const HeadlessWindow* window : windows_) {
    if (!window->closing()) out.push_back(window->state());
  }
  return out;
}

std::vector<WebViewState> HeadlessPlatform::webview_states() const {
  std::vector<WebViewState> out;
  for (const HeadlessWebView* webview : webviews_) out.push_back(webview->state());
  return out;
}

std::size_t HeadlessPlatform::queued_tasks() const {
  std::lock_guard lock(queue_mutex_);
  return queue_.size();
}

std::optional<std::string> HeadlessPlatform::standard_folder(StandardFolder folder, std::string_view identifier) const {
  // Folders are answered as the macOS layout for the current user's facts.
  return mac_standard_folder(folder, identifier, current_user_facts());
}

}  // namespace tarvelo::platform::headless
