#pragma once
// Top-level windows of the GTK backend: a GtkApplicationWindow (menu bar shown) whose
// content area holds the web view. Main thread only.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/gtk/gobject_ref.h"
#include "platform/gtk/x11_window.h"
#include "platform/gtk/menu_bar.h"
#include "platform/platform.h"

namespace tarvelo::platform::gtk {

class GtkNativeWindow;

// The windows alive in the application, for what acts on "the active window" or on all.
class WindowRegistry {
 public:
  void add(GtkNativeWindow* window);
  void remove(GtkNativeWindow* window);
  // Null when the GTK window is not one of ours.
  GtkNativeWindow* find(GtkWindow* window) const;
  const std::vector<GtkNativeWindow*>& windows() const { return windows_; }

  // Once the application is ending, windows stop reporting to their observers.
  void silence() { silenced_ = true; }
  bool silenced() const { return silenced_; }

 private:
  std::vector<GtkNativeWindow*> windows_;
  bool silenced_ = false;
};

class GtkNativeWindow final : public NativeWindow {
 public:
  GtkNativeWindow(GtkApplication* application, WindowRegistry& registry,
                  const WindowOptions& options, WindowObserver& observer);
  ~GtkNativeWindow() override;
  GtkNativeWindow(const GtkNativeWindow&) = delete;
  GtkNativeWindow& operator=(const GtkNativeWindow&) = delete;

  std::string title() const override;
  Rect outer_frame() const override;
  Rect content_frame() const override;
  double scale_factor() const override;
  bool is_maximized() const override;
  bool is_minimized() const override;
  bool is_fullscreen() const override;
  bool is_focused() const override;
  bool is_visible() const override;
  bool is_enabled() const override;
  bool is_decorated() const override;
  bool is_resizable() const override;
  bool is_maximizable() const override { return maximizable_; }
  bool is_minimizable() const override { return minimizable_; }
  bool is_closable() const override;
  bool is_always_on_top() const override { return always_on_top_; }
  void set_maximized(bool maximized) override;
  void minimize() override;
  void set_fullscreen(bool fullscreen) override;
  void present() override;
  void close() override;
  std::optional<Screen> current_screen() const override;
  void popup_menu(const MenuItem& menu, std::optional<Point> at) override;

  // Null once the native window is destroyed.
  GtkWindow* native() const { return destroyed_ ? nullptr : window_.get(); }
  // Shows `icon` as the window's icon where the window system has one (X11's _NET_WM_ICON;
  // Wayland compositors take icons from the desktop entry instead).
  void set_icon(GdkTexture* icon);
  // Where the web view goes; it carries the content size limits.
  GtkWidget* content_area() const { return content_; }
  void set_web_view(WebKitWebView* view) { web_view_ = view; }
  WebKitWebView* web_view() const { return destroyed_ ? nullptr : web_view_; }
  // What choosing an item in one of the window's context menus does.
  void set_menu_activation(MenuActivation on_activate) { menu_activation_ = std::move(on_activate); }
  // The context menu on screen, if any (tests).
  GtkPopover* context_menu() const { return context_menu_ ? context_menu_->popover() : nullptr; }
  // As the close button: the observer hears on_close_requested; the window stays.
  void request_close();
  void report_theme(Theme theme);

 private:
  static gboolean on_close_request(GtkWindow*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_map(GtkWidget*, gpointer self);
  static void on_active_changed(GObject*, GParamSpec*, gpointer self);
  static void on_scale_changed(GObject*, GParamSpec*, gpointer self);
  static void on_surface_layout(GdkSurface*, int width, int height, gpointer self);

  bool reporting() const { return !destroyed_ && !registry_.silenced(); }
  // Realizes the window, measures what surrounds the content, fixes the default size and
  // starts following the surface; once. A window created hidden waits for this until it is
  // first shown or asked about, so that a page can start loading before the renderer is
  // set up: realizing is the slowest part of making a window.
  void settle();
  // The window's surface, settling the window first.
  GdkSurface* surface() const;
  // The window widget's top-left on the screen, in GDK global coordinates.
  std::optional<Point> window_origin() const;
  // Follows the surface's size and position, and puts it where it belongs.
  void watch_surface();
  void place(GdkSurface* surface);
  void check_moved();

  WindowRegistry& registry_;
  WindowObserver& observer_;
  GObjectRef<GtkWindow> window_;
  GtkWidget* content_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unique_ptr<x11::ConfigureWatch> configure_watch_;
  GdkSurface* watched_surface_ = nullptr;
  gulong layout_handler_ = 0;

  bool settled_ = false;
  Size content_request_;
  Size minimum_request_;
  GObjectRef<GdkTexture> pending_icon_;
  Size default_size_;
  std::optional<Point> requested_position_;
  bool maximizable_ = true;
  bool minimizable_ = true;
  bool always_on_top_ = false;
  bool destroyed_ = false;
  bool focused_ = false;
  double last_scale_ = 1;
  Size last_size_;
  std::optional<Point> last_origin_;
  MenuActivation menu_activation_;
  std::unique_ptr<ContextMenu> context_menu_;
};

}  // namespace tarvelo::platform::gtk
