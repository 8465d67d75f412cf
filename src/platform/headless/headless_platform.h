#pragma once
// A deterministic, in-process stand-in for the windowing system and web engine: screens,
// windows with frames and states, and web views that record what is done to them. Used
// by fast tests and by the scriptable headless driver.
//
// Threads: post() from any thread; everything else on the thread that calls run() (or,
// before run(), on the thread that created the platform).

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/headless_launcher.h"
#include "platform/platform.h"

namespace tarvelo::platform::headless {

// Told of what the simulated engine does. Main thread.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void on_eval(std::string_view webview, std::string_view script) = 0;
  virtual void on_load(std::string_view webview, std::string_view url) = 0;
  virtual void on_about(const AboutPanel& about) = 0;
  virtual void on_edit_command(std::string_view webview, std::string_view command) = 0;
};

// One primary display of 1512 x 982 points at scale factor 2.
std::vector<Screen> default_screens();

class HeadlessWindow;
class HeadlessWebView;

struct WindowState {
  std::string label;
  std::string title;
  Rect outer_frame;
  Rect content_frame;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool focused = false;
  bool visible = false;
};

struct WebViewState {
  std::string label;
  std::string url;
  std::vector<std::string> user_scripts;
  // Evaluated scripts are reported to the sink as they run and not kept: a long run would
  // otherwise hold every one of them.
  std::vector<std::string> schemes;
};

// A context menu on screen: the window it was shown over, its items, and where (logical
// points in the content area; nothing for the pointer).
struct ContextMenuState {
  std::string window;
  MenuItem menu;
  std::optional<Point> at;
};

class HeadlessPlatform final : public Platform {
 public:
  explicit HeadlessPlatform(Sink* sink = nullptr, std::vector<Screen> screens = default_screens());
  ~HeadlessPlatform() override;

  // Platform
  void post(std::function<void()> task) override;
  bool is_main_thread() const override;
  int run(ApplicationObserver& observer) override;
  void exit(int status) override;
  void activate() override { activated_ = true; }
  void install_menu(const MenuBar& menu) override { menu_ = menu; }
  void set_application_icon(const Icon& icon) override { icon_ = icon; }
  void show_about(const AboutPanel& about) override;
  std::vector<Screen> screens() const override { return screens_; }
  std::optional<Point> cursor_position() const override { return cursor_; }
  Theme theme() const override { return theme_; }
  // As macOS places them (mac_folders.h), for the process's user.
  std::optional<std::string> standard_folder(StandardFolder folder, std::string_view identifier) const override;
  std::unique_ptr<NativeWindow> create_window(const WindowOptions& options, WindowObserver& observer) override;
  std::unique_ptr<NativeWebView> create_webview(NativeWindow& window, const WebViewOptions& options,
                                                WebViewObserver& observer) override;
  Launcher& launcher() override { return launcher_; }
  HeadlessLauncher& headless_launcher() { return launcher_; }

  // What users and the system do. Each returns false when its target does not exist.
  bool user_close(std::string_view window);
  // Picks the item `id` in the context menu when one is shown (which closes it), else in
  // the menu bar.
  bool choose_menu_item(std::string_view id);
  // A request to end from outside (SIGTERM, SIGINT, SIGHUP): the application ends as it
  // does for Quit.
  void terminate();
  void open_urls(const std::vector<std::string>& urls);
  bool user_activity(std::string_view type, std::optional<std::string_view> webpage_url);
  bool reopen();
  bool user_resize(std::string_view window, Size content_size);
  bool user_move(std::string_view window, Point outer_origin);
  bool set_focus(std::string_view window, bool focused);
  void set_scale_factor(double scale_factor);
  void set_theme(Theme theme);
  void set_cursor(std::optional<Point> position) { cursor_ = position; }
  bool drag(std::string_view webview, const DragEvent& event);
  bool crash(std::string_view webview);
  bool scheme_request(std::string_view webview, HttpRequest request, SchemeResponder respond);
  bool post_message(std::string_view webview, std::string_view text, std::string_view frame_url);

  // Inspection.
  std::vector<WindowState> window_states() const;
  std::vector<WebViewState> webview_states() const;
  const std::optional<MenuBar>& installed_menu() const { return menu_; }
  const std::optional<ContextMenuState>& context_menu() const { return context_menu_; }
  const std::optional<Icon>& application_icon() const { return icon_; }
  bool activated() const { return activated_; }
  // Tasks waiting in the loop's queue.
  std::size_t queued_tasks() const;

 private:
  friend class HeadlessWindow;
  friend class HeadlessWebView;

  HeadlessWindow* find_window(std::string_view label) const;
  HeadlessWebView* find_webview(std::string_view label) const;
  HeadlessWindow* focused_window() const;
  void forget(HeadlessWindow* window);
  void forget(HeadlessWebView* webview);

  Sink* sink_;
  HeadlessLauncher launcher_;
  std::vector<Screen> screens_;
  std::optional<Point> cursor_;
  Theme theme_ = Theme::Light;
  std::optional<MenuBar> menu_;
  std::optional<ContextMenuState> context_menu_;
  std::optional<Icon> icon_;
  bool activated_ = false;

  ApplicationObserver* observer_ = nullptr;
  std::thread::id main_thread_;
  mutable std::mutex queue_mutex_;
  std::condition_variable queue_changed_;
  std::deque<std::function<void()>> queue_;
  bool exiting_ = false;
  int exit_status_ = 0;

  std::vector<HeadlessWindow*> windows_;
  std::vector<HeadlessWebView*> webviews_;
};

}  // namespace tarvelo::platform::headless
