#pragma once
// The windowing system and web engine, as the application uses them.
//
// The application's own code talks only to these interfaces; a backend (headless
// simulation or GTK + WebKitGTK) implements them. Threading rule for everything here:
// main thread only, except where a comment says "any thread".

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/geometry.h"
#include "platform/launcher.h"
#include "platform/menu_model.h"
#include "platform/standard_folders.h"

namespace tarvelo::platform {

enum class Theme { Light, Dark };

struct Screen {
  std::optional<std::string> name;
  Rect frame;          // logical points, origin at the primary screen's top-left, y down
  Rect visible_frame;  // the frame less panels, docks and menu bars
  double scale_factor = 1.0;
  bool primary = false;
};

using Header = std::pair<std::string, std::string>;
using Headers = std::vector<Header>;

struct HttpRequest {
  std::string method;
  std::string url;  // as the engine gives it; percent-escapes kept
  Headers headers;  // every request header, including the engine-supplied Origin
  std::string body; // raw bytes
  // The body was not read because the scheme's handler declined it (see
  // SchemeRegistration::wants_body); `body` is then empty.
  bool body_withheld = false;
};

struct HttpResponse {
  int status = 200;
  Headers headers;
  std::string body;  // raw bytes
};

// Answers one custom-scheme request. Any thread; call at most once. Calling it after the
// web view is gone is harmless (the answer is dropped).
using SchemeResponder = std::function<void(HttpResponse)>;
// Main thread. The handler owns the responder and may answer later, from any thread.
using SchemeHandler = std::function<void(HttpRequest, SchemeResponder)>;
// Main thread. A string posted to the "ipc" message handler, with the URL of the document
// that posted it, as the engine knows that document (always a top-level one: the bridge
// is not exposed to subframes). Never the web view's current address, which moves to the
// next document's while a navigation is still under way and the old document still runs.
using MessageHandler = std::function<void(std::string_view text, std::string_view frame_url)>;

struct WindowOptions {
  std::string label;  // the application's name for the window; backends may show it to tools
  std::string title;
  Size content_size{800, 600};
  std::optional<Size> min_content_size;
  std::optional<Size> max_content_size;
  std::optional<Point> position;  // outer frame top-left; centred when absent
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool maximized = false;
  bool fullscreen = false;
  bool always_on_top = false;
  std::optional<Theme> theme;
};

class WindowObserver {
 public:
  virtual ~WindowObserver() = default;
  // The user (close button, a shortcut or the Close Window item) asked to close. The
  // native window stays open; the application calls NativeWindow::close() if it agrees.
  virtual void on_close_requested() = 0;
  // The native window is gone. No method of the window may be called afterwards.
  virtual void on_destroyed() = 0;
  virtual void on_resized() = 0;
  virtual void on_moved() = 0;
  virtual void on_focus_changed(bool focused) = 0;
  virtual void on_scale_factor_changed(double scale_factor) = 0;
  virtual void on_theme_changed(Theme theme) = 0;
};

class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  virtual std::string title() const = 0;
  virtual Rect outer_frame() const = 0;    // logical points, screen coordinates, y down
  virtual Rect content_frame() const = 0;  // logical points, screen coordinates, y down
  virtual double scale_factor() const = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_fullscreen() const = 0;
  virtual bool is_focused() const = 0;
  virtual bool is_visible() const = 0;
  virtual bool is_enabled() const = 0;  // false while a modal dialog is attached
  virtual bool is_decorated() const = 0;
  virtual bool is_resizable() const = 0;
  virtual bool is_maximizable() const = 0;
  virtual bool is_minimizable() const = 0;
  virtual bool is_closable() const = 0;
  virtual bool is_always_on_top() const = 0;
  virtual void set_maximized(bool maximized) = 0;
  virtual void minimize() = 0;
  virtual void set_fullscreen(bool fullscreen) = 0;
  virtual void present() = 0;  // show, raise and focus
  // Destroys the native window; the observer's on_destroyed follows (maybe later, from
  // the loop). Used once the application has agreed to a close request.
  virtual void close() = 0;

  // The screen that holds the window (the one with the largest part of it), as
  // Display::screens() describes it; nothing when the window is on no screen.
  virtual std::optional<Screen> current_screen() const = 0;

  // Shows `menu` (a submenu: its items) as a context menu over the window's content, at
  // `at` (logical points from the content area's top-left) or at the pointer. Returns at
  // once; a custom item chosen from it is reported like one of the menu bar's.
  virtual void popup_menu(const MenuItem& menu, std::optional<Point> at) = 0;
};

enum class DragPhase { Enter, Over, Drop, Leave };

struct DragEvent {
  DragPhase phase = DragPhase::Enter;
  std::vector<std::string> paths;  // Enter and Drop only
  Point position;                  // logical points from the web view's top-left
};

class WebViewObserver {
 public:
  virtual ~WebViewObserver() = default;
  // Every main-frame navigation the engine is about to perform (downloads are already
  // cancelled by the backend). Return false to refuse it.
  virtual bool on_navigation(std::string_view url) = 0;
  virtual void on_content_process_terminated() = 0;
  // File drags over the web view. With drag-and-drop enabled the backend hides such
  // drags from the page; the application decides what the page hears of them.
  virtual void on_file_drag(const DragEvent& event) = 0;
};

struct SchemeRegistration {
  std::string scheme;  // "ipc", "shell"
  SchemeHandler handler;
  // Main thread. Shown the request's method, URL and headers before its body is read; a
  // handler with no use for this request's body answers false, and the backend then never
  // reads it. Reading a body can be costly or, with some engines and body kinds, unsafe.
  // Empty: every body is read.
  std::function<bool(const HttpRequest& head)> wants_body;
};

struct WebViewOptions {
  std::string label;
  std::vector<std::string> user_scripts;  // document start, main frame only, in order
  std::vector<SchemeRegistration> schemes;
  MessageHandler ipc_message_handler;  // the "ipc" script-message handler
  std::optional<std::string> user_agent;
  bool incognito = false;
  bool javascript_enabled = true;
  bool drag_drop_enabled = true;
  bool devtools = false;
};

class NativeWebView {
 public:
  virtual ~NativeWebView() = default;
  virtual void load_url(const std::string& url) = 0;
  virtual void reload() = 0;
  virtual std::string url() const = 0;
  virtual Rect bounds() const = 0;  // logical points, relative to the window's content area
  // Runs a script in the main frame. Whether it could be handed over is all that matters.
  virtual void evaluate_script(const std::string& script) = 0;
};

class ApplicationObserver {
 public:
  virtual ~ApplicationObserver() = default;
  virtual void on_ready() = 0;  // launching has finished; once
  virtual void on_opened_urls(const std::vector<std::string>& urls) = 0;
  // The launcher asked to reopen the running application; answers whether the system
  // should do its own reopen work (the flag is passed back unchanged here).
  virtual bool on_reopen(bool has_visible_windows) = 0;
  // Quit from the menu, or a request to end from outside (SIGTERM, SIGINT, SIGHUP where
  // the backend's loop takes them): the application is ending now, with status 0. Called
  // once, after which the backend ends the loop without asking anything else.
  virtual void on_will_terminate() = 0;
  // A menu item that is not one of the predefined items was chosen.
  virtual void on_menu_item(std::string_view id) = 0;
  // The system hands over a user activity (a web-browsing activity carries a page URL).
  // Answers whether the application took it. Systems without such activities never call it.
  virtual bool on_user_activity(std::string_view activity_type,
                                std::optional<std::string_view> webpage_url) {
    (void)activity_type;
    (void)webpage_url;
    return false;
  }
};

// The screens, the pointer and the system's appearance. Main thread.
class Display {
 public:
  virtual ~Display() = default;
  virtual std::vector<Screen> screens() const = 0;
  virtual std::optional<Point> cursor_position() const = 0;  // logical points
  virtual Theme theme() const = 0;
};

class Platform : public Display, public StandardFolders {
 public:
  ~Platform() override = default;

  // Any thread. Runs `task` on the main thread, in posting order.
  virtual void post(std::function<void()> task) = 0;
  // Any thread. True on the thread that runs the loop.
  virtual bool is_main_thread() const = 0;

  // Enters the loop and returns the exit status when it ends. on_ready is called once
  // the application has launched.
  virtual int run(ApplicationObserver& observer) = 0;
  // Ends the loop; run() returns `status`.
  virtual void exit(int status) = 0;
  // Regular activation: taskbar presence, bring visible windows forward, take focus.
  virtual void activate() = 0;

  virtual void install_menu(const MenuBar& menu) = 0;
  // The application's icon: every window shows it where the window system shows window
  // icons, and the About panel shows it as its logo. Set before the first window.
  virtual void set_application_icon(const Icon& icon) = 0;
  virtual void show_about(const AboutPanel& about) = 0;

  virtual std::unique_ptr<NativeWindow> create_window(const WindowOptions& options,
                                                      WindowObserver& observer) = 0;
  // The web view fills the window's content area and follows its size.
  virtual std::unique_ptr<NativeWebView> create_webview(NativeWindow& window,
                                                        const WebViewOptions& options,
                                                        WebViewObserver& observer) = 0;

  // Opening and revealing with the desktop's programs; see launcher.h for its threads.
  virtual Launcher& launcher() = 0;
};

}  // namespace tarvelo::platform
