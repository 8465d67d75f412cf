/*
 * Wraps a GtkApplicationWindow whose only child is a vertical box that serves as the content area,
 * and keeps a registry of the live native windows. The window is "settled" once: it is realized,
 * the chrome around the content is measured so the default size leaves exactly the requested
 * content size, and then the surface is watched and placed. Settling happens at construction for
 * visible windows, or lazily on present() or the first query that needs the surface. GTK signals
 * and X11 configure events become observer calls; destroy and move reports go through idle
 * callbacks that check alive_. Once destroyed_ is set, most methods do nothing or return empty
 * values.
 */
#include "platform/gtk/gtk_window.h"

#include <algorithm>
#include <cmath>

#include "platform/gtk/screens.h"

namespace tarvelo::platform::gtk {

void WindowRegistry::add(GtkNativeWindow* window) { windows_.push_back(window); }

// std::erase removes every entry equal to the pointer, so a window added twice is removed
// entirely.
void WindowRegistry::remove(GtkNativeWindow* window) { std::erase(windows_, window); }

GtkNativeWindow* WindowRegistry::find(GtkWindow* window) const {
  for (GtkNativeWindow* candidate : windows_) {
    // The null check keeps a null GtkWindow from matching a registered window whose native() is
    // null.
    if (candidate->native() == window && window != nullptr) return candidate;
  }
  return nullptr;
}

namespace {

// Rounds half away from zero: 100.5 becomes 101.
int to_pixels(double points) { return static_cast<int>(std::lround(points)); }

// What the window adds around its content (menu bar, client-side title bar): the
// window's minimum size while the content asks for exactly `content`.
Size chrome_around(GtkWindow* window, GtkWidget* content, Size content_size) {
  // Leaves this exact request on the content; settle() puts the minimum request back afterwards.
  gtk_widget_set_size_request(content, to_pixels(content_size.width), to_pixels(content_size.height));
  int min_width = 0;
  int min_height = 0;
  gtk_widget_measure(GTK_WIDGET(window), GTK_ORIENTATION_HORIZONTAL, -1, &min_width, nullptr,
                     nullptr, nullptr);
  // Height is measured for the minimum width just found, because height can depend on width.
  gtk_widget_measure(GTK_WIDGET(window), GTK_ORIENTATION_VERTICAL, min_width, &min_height,
                     nullptr, nullptr, nullptr);
  // Example: content 800x600 and a window minimum of 800x646 give chrome 0x46. Clamped at zero in
  // case the window measures smaller than the content.
  return Size{std::max(0.0, min_width - std::round(content_size.width)),
              std::max(0.0, min_height - std::round(content_size.height))};
}

}  // namespace

GtkNativeWindow::GtkNativeWindow(GtkApplication* application, WindowRegistry& registry,
                                 const WindowOptions& options, WindowObserver& observer)
    : registry_(registry),
      observer_(observer),
      requested_position_(options.position),
      maximizable_(options.maximizable),
      minimizable_(options.minimizable),
      always_on_top_(options.always_on_top) {
  // Held by a reference of its own, so the GtkWindow outlives its destruction until this object
  // goes away; close() depends on that.
  window_ = GObjectRef<GtkWindow>::retain(GTK_WINDOW(gtk_application_window_new(application)));
  GtkWindow* window = window_.get();
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
  gtk_window_set_title(window, options.title.c_str());
  gtk_window_set_decorated(window, options.decorations);
  gtk_window_set_deletable(window, options.closable);

  content_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_hexpand(content_, TRUE);
  gtk_widget_set_vexpand(content_, TRUE);
  gtk_window_set_child(window, content_);

  if (!options.label.empty()) gtk_widget_set_name(GTK_WIDGET(window), options.label.c_str());
  // Changes the process-wide default settings, so it affects every window, not just this one.
  if (options.theme) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 *options.theme == Theme::Dark, nullptr);
  }

  g_signal_connect(window, "close-request", G_CALLBACK(&GtkNativeWindow::on_close_request), this);
  g_signal_connect(window, "destroy", G_CALLBACK(&GtkNativeWindow::on_destroy), this);
  g_signal_connect(window, "notify::is-active", G_CALLBACK(&GtkNativeWindow::on_active_changed), this);
  g_signal_connect(window, "notify::scale-factor", G_CALLBACK(&GtkNativeWindow::on_scale_changed), this);
  // Connected after the default handler, so the window is already mapped when on_map runs.
  g_signal_connect_after(window, "map", G_CALLBACK(&GtkNativeWindow::on_map), this);
  registry_.add(this);

  content_request_ = options.content_size;
  // Without a minimum the content may shrink to 1x1.
  minimum_request_ = options.min_content_size.value_or(Size{1, 1});
  gtk_widget_set_size_request(content_, to_pixels(minimum_request_.width), to_pixels(minimum_request_.height));
  // A first guess without chrome, used until settle() adds it. Example: content 640x480 and
  // minimum 800x300 give 800x480.
  default_size_ = Size{std::round(std::max(content_request_.width, minimum_request_.width)),
                       std::round(std::max(content_request_.height, minimum_request_.height))};
  gtk_window_set_resizable(window, options.resizable);

  if (options.maximized) gtk_window_maximize(window);
  if (options.fullscreen) gtk_window_fullscreen(window);
  // Hidden windows settle later, on present() or on the first query that needs the surface.
  if (options.visible) {
    settle();
    if (options.focus) {
      gtk_window_present(window);
    } else {
      gtk_widget_set_visible(GTK_WIDGET(window), TRUE);
    }
  }
  // Kept so that scale_factor() still answers after destruction and on_scale_changed reports only
  // real changes.
  last_scale_ = gtk_widget_get_scale_factor(GTK_WIDGET(window));
}

void GtkNativeWindow::settle() {
  if (settled_ || destroyed_) return;
  // Set before any work because watch_surface() calls surface(), which would otherwise call
  // settle() again.
  settled_ = true;
  // GTK 4 sizes windows, not content: measure what surrounds the content and ask for a
  // window that leaves exactly the requested content size. The menu bar joins the window
  // only when it is realized, so measure after that. The minimum is a size request on the
  // content; GTK 4 has no maximum size for windows or widgets.
  GtkWindow* window = window_.get();
  gtk_widget_realize(GTK_WIDGET(window));
  const Size chrome = chrome_around(window, content_, content_request_);
  // Replaces the exact request chrome_around() left, so the user can shrink the content down to
  // the minimum.
  gtk_widget_set_size_request(content_, to_pixels(minimum_request_.width), to_pixels(minimum_request_.height));
  // Example: content 800x600, minimum 1x1 and chrome 0x46 give a default size of 800x646.
  default_size_ = Size{std::round(std::max(content_request_.width, minimum_request_.width)) + chrome.width,
                       std::round(std::max(content_request_.height, minimum_request_.height)) + chrome.height};
  gtk_window_set_default_size(window, to_pixels(default_size_.width), to_pixels(default_size_.height));
  watch_surface();
  // settled_ is already true, so this call goes straight to the surface.
  if (pending_icon_) set_icon(pending_icon_.get());
  pending_icon_.reset();
}

void GtkNativeWindow::set_icon(GdkTexture* icon) {
  if (!settled_) {
    // Kept until the window has its surface, rather than settling it early for this.
    pending_icon_ = GObjectRef<GdkTexture>::retain(icon);
    return;
  }
  GdkSurface* native_surface = surface();
  // An icon for a surface that is missing or not a toplevel is dropped without notice.
  if (native_surface == nullptr || !GDK_IS_TOPLEVEL(native_surface)) return;
  // A one-element list on the stack, so there is nothing to free afterwards.
  GList icons{icon, nullptr, nullptr};
  gdk_toplevel_set_icon_list(GDK_TOPLEVEL(native_surface), &icons);
}

GtkNativeWindow::~GtkNativeWindow() {
  *alive_ = false;
  context_menu_.reset();
  registry_.remove(this);
  // Stopped before the surface reference is dropped, since its callback calls check_moved() on
  // this object.
  configure_watch_.reset();
  if (layout_handler_ != 0 && watched_surface_ != nullptr) {
    g_signal_handler_disconnect(watched_surface_, layout_handler_);
  }
  // Releases the reference taken in watch_surface().
  if (watched_surface_ != nullptr) g_object_unref(watched_surface_);
  // Disconnected before destroying, so the "destroy" signal cannot reach on_destroy() for an
  // object in its destructor.
  g_signal_handlers_disconnect_by_data(window_.get(), this);
  if (!destroyed_) gtk_window_destroy(window_.get());
}

GdkSurface* GtkNativeWindow::surface() const {
  if (destroyed_) return nullptr;
  // Settling changes nothing the window's owner can tell apart from a window settled at
  // construction, so asking about a window may do it.
  if (!settled_) const_cast<GtkNativeWindow*>(this)->settle();
  return gtk_native_get_surface(GTK_NATIVE(window_.get()));
}

std::optional<Point> GtkNativeWindow::window_origin() const {
  GdkSurface* native_surface = surface();
  if (native_surface == nullptr) return std::nullopt;
  const std::optional<Point> surface_origin = x11::surface_origin(native_surface);
  if (!surface_origin) return std::nullopt;
  // Client-side decorations put a shadow margin between the surface and the window.
  double shadow_x = 0;
  double shadow_y = 0;
  // Adds the offset of the window inside its surface, so the origin is that of the window rather
  // than of its shadow.
  gtk_native_get_surface_transform(GTK_NATIVE(window_.get()), &shadow_x, &shadow_y);
  return Point{surface_origin->x + shadow_x, surface_origin->y + shadow_y};
}

std::string GtkNativeWindow::title() const {
  const char* title = gtk_window_get_title(window_.get());
  return title != nullptr ? title : "";
}

Rect GtkNativeWindow::outer_frame() const {
  if (destroyed_) return {};
  GtkWidget* widget = GTK_WIDGET(window_.get());
  Point origin = window_origin().value_or(Point{});
  Size size{static_cast<double>(gtk_widget_get_width(widget)),
            static_cast<double>(gtk_widget_get_height(widget))};
  // default_size_ stands in for the size while the widget has not been realized.
  if (!gtk_widget_get_realized(widget)) size = default_size_;
  if (GdkSurface* native_surface = surface()) {
    // Example: origin (100, 50) with extents left 2, top 30, right 2, bottom 2 gives origin (98,
    // 20) and a size 4 wider and 32 taller.
    if (const auto extents = x11::frame_extents(native_surface)) {
      origin.x -= extents->left;
      origin.y -= extents->top;
      size.width += extents->left + extents->right;
      size.height += extents->top + extents->bottom;
    }
  }
  // Coordinates are relative to the primary screen: with the primary at (1920, 0), a window at
  // (2020, 100) reports (100, 100).
  const Point primary = primary_origin(gtk_widget_get_display(widget));
  return Rect{{origin.x - primary.x, origin.y - primary.y}, size};
}

Rect GtkNativeWindow::content_frame() const {
  if (destroyed_) return {};
  GtkWidget* widget = GTK_WIDGET(window_.get());
  const Point window_at = window_origin().value_or(Point{});
  graphene_point_t in_window{};
  const graphene_point_t zero = GRAPHENE_POINT_INIT(0, 0);
  // The content box's offset inside the window, e.g. below the menu bar; zero if it cannot be
  // computed.
  if (!gtk_widget_compute_point(content_, widget, &zero, &in_window)) in_window = zero;
  const Point primary = primary_origin(gtk_widget_get_display(widget));
  return Rect{{window_at.x + in_window.x - primary.x, window_at.y + in_window.y - primary.y},
              {static_cast<double>(gtk_widget_get_width(content_)),
               static_cast<double>(gtk_widget_get_height(content_))}};
}

double GtkNativeWindow::scale_factor() const {
  if (destroyed_) return last_scale_;
  return gtk_widget_get_scale_factor(GTK_WIDGET(window_.get()));
}

bool GtkNativeWindow::is_maximized() const { return !destroyed_ && gtk_window_is_maximized(window_.get()); }

// Like the other surface queries, this may settle a hidden window.
bool GtkNativeWindow::is_minimized() const {
  GdkSurface* native_surface = surface();
  if (native_surface == nullptr || !GDK_IS_TOPLEVEL(native_surface)) return false;
  return (gdk_toplevel_get_state(GDK_TOPLEVEL(native_surface)) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
}

bool GtkNativeWindow::is_fullscreen() const {
  return !destroyed_ && gtk_window_is_fullscreen(window_.get());
}

bool GtkNativeWindow::is_focused() const { return !destroyed_ && gtk_window_is_active(window_.get()); }

bool GtkNativeWindow::is_visible() const {
  // A window that is shown but minimized counts as not visible.
  return !destroyed_ && gtk_widget_get_visible(GTK_WIDGET(window_.get())) && !is_minimized();
}

bool GtkNativeWindow::is_enabled() const {
  if (destroyed_) return false;
  GList* toplevels = gtk_window_list_toplevels();
  bool blocked = false;
  for (GList* item = toplevels; item != nullptr && !blocked; item = item->next) {
    auto* other = GTK_WINDOW(item->data);
    // Blocked while another visible modal window is transient for this one; the loop stops at the
    // first such window.
    blocked = other != window_.get() && gtk_window_get_transient_for(other) == window_.get() &&
              gtk_window_get_modal(other) && gtk_widget_get_visible(GTK_WIDGET(other));
  }
  g_list_free(toplevels);
  return !blocked;
}

bool GtkNativeWindow::is_decorated() const { return gtk_window_get_decorated(window_.get()); }

bool GtkNativeWindow::is_resizable() const { return gtk_window_get_resizable(window_.get()); }

bool GtkNativeWindow::is_closable() const { return gtk_window_get_deletable(window_.get()); }

void GtkNativeWindow::set_maximized(bool maximized) {
  if (destroyed_) return;
  if (maximized) {
    gtk_window_maximize(window_.get());
  } else {
    gtk_window_unmaximize(window_.get());
  }
}

void GtkNativeWindow::minimize() {
  if (!destroyed_) gtk_window_minimize(window_.get());
}

void GtkNativeWindow::set_fullscreen(bool fullscreen) {
  if (destroyed_) return;
  if (fullscreen) {
    gtk_window_fullscreen(window_.get());
  } else {
    gtk_window_unfullscreen(window_.get());
  }
}

void GtkNativeWindow::present() {
  if (destroyed_) return;
  // Settles first so the default size and placement exist before the window appears.
  settle();
  gtk_window_present(window_.get());
}

void GtkNativeWindow::close() {
  if (destroyed_) return;
  gtk_window_destroy(window_.get());
  // GTK reports "destroy" only when the last reference goes, and this object holds one.
  on_destroy(GTK_WIDGET(window_.get()), this);
}

namespace {

// Where the pointer is, in `widget`'s coordinates; its top-left corner when unknown.
graphene_point_t pointer_in(GtkWidget* widget) {
  GtkNative* native = gtk_widget_get_native(widget);
  GdkSurface* surface = native != nullptr ? gtk_native_get_surface(native) : nullptr;
  if (surface == nullptr) return {0, 0};
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_surface_get_display(surface)));
  double x = 0;
  double y = 0;
  if (pointer == nullptr) return {0, 0};
  gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr);
  double left = 0;
  double top = 0;
  gtk_native_get_surface_transform(native, &left, &top);
  // Device positions are surface coordinates; removing the shadow offset gives window coordinates.
  // Example: pointer (130, 90) with transform (20, 20) gives (110, 70).
  const graphene_point_t in_native{static_cast<float>(x - left), static_cast<float>(y - top)};
  graphene_point_t out{0, 0};
  // Falls back to the top-left corner when the window and widget have no common ancestor.
  if (!gtk_widget_compute_point(GTK_WIDGET(native), widget, &in_native, &out)) return {0, 0};
  return out;
}

}  // namespace

void GtkNativeWindow::popup_menu(const MenuItem& menu, std::optional<Point> at) {
  if (destroyed_) return;
  // A given point is taken as content-area coordinates and passed on unchanged.
  const graphene_point_t point =
      at ? graphene_point_t{static_cast<float>(at->x), static_cast<float>(at->y)} : pointer_in(content_);
  // The old menu goes before the new one is made, so at most one exists per window.
  context_menu_.reset();
  context_menu_ = std::make_unique<ContextMenu>(content_, menu, point, menu_activation_);
}

std::optional<Screen> GtkNativeWindow::current_screen() const {
  // GDK knows the monitor even where windows cannot learn their position (Wayland tells a
  // surface which outputs it entered).
  GdkSurface* native_surface = surface();
  if (native_surface == nullptr) return std::nullopt;
  GdkDisplay* display = gdk_surface_get_display(native_surface);
  // A null monitor means no screen is reported.
  GdkMonitor* monitor = gdk_display_get_monitor_at_surface(display, native_surface);
  if (monitor == nullptr) return std::nullopt;
  return describe_screen(display, monitor);
}

void GtkNativeWindow::request_close() {
  if (reporting()) observer_.on_close_requested();
}

void GtkNativeWindow::report_theme(Theme theme) {
  if (reporting()) observer_.on_theme_changed(theme);
}

gboolean GtkNativeWindow::on_close_request(GtkWindow*, gpointer self) {
  // The window never closes itself: the application decides and calls close().
  static_cast<GtkNativeWindow*>(self)->request_close();
  // TRUE stops GTK's default handler, which would otherwise destroy the window.
  return TRUE;
}

void GtkNativeWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<GtkNativeWindow*>(self);
  // Runs its body once, whether close() or the "destroy" signal comes first.
  if (window->destroyed_) return;
  const bool report = window->reporting();
  window->destroyed_ = true;
  // No more move callbacks from X11 once the window is gone.
  window->configure_watch_.reset();
  if (!report) return;
  // From the loop, not from inside close(): the observer may delete this object.
  struct Pending {
    std::weak_ptr<bool> alive;
    GtkNativeWindow* window;
  };
  // Pending carries a weak_ptr to alive_; the destroy-notify frees it whether or not the callback
  // ran.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* pending = static_cast<Pending*>(data);
        // Delivered only while this object still exists and its destructor has not begun.
        if (const auto alive = pending->alive.lock(); alive && *alive) {
          pending->window->observer_.on_destroyed();
        }
        return G_SOURCE_REMOVE;
      },
      new Pending{window->alive_, window}, [](gpointer data) { delete static_cast<Pending*>(data); });
}

void GtkNativeWindow::watch_surface() {
  GdkSurface* native_surface = surface();
  if (native_surface == nullptr) return;
  // A reference of its own, released in the destructor, so the handler can be disconnected even
  // after GTK drops the surface.
  watched_surface_ = GDK_SURFACE(g_object_ref(native_surface));
  layout_handler_ = g_signal_connect(native_surface, "layout",
                                     G_CALLBACK(&GtkNativeWindow::on_surface_layout), this);
  // The lambda captures this; on_destroy() and the destructor reset the watch before this object
  // goes away.
  configure_watch_ = std::make_unique<x11::ConfigureWatch>(native_surface, [this] { check_moved(); });
  place(native_surface);
}

void GtkNativeWindow::on_map(GtkWidget*, gpointer self) {
  // A window manager takes state requests (EWMH) from mapped windows only.
  auto* window = static_cast<GtkNativeWindow*>(self);
  if (window->always_on_top_ && window->surface() != nullptr) {
    x11::set_keep_above(window->surface(), true);
  }
}

void GtkNativeWindow::place(GdkSurface* native_surface) {
  GdkDisplay* display = gdk_surface_get_display(native_surface);
  const Point primary = primary_origin(display);
  Point target;
  if (requested_position_) {
    // A requested position is relative to the primary screen, so the primary's origin is added to
    // get absolute coordinates.
    target = Point{requested_position_->x + primary.x, requested_position_->y + primary.y};
  } else {
    // Centred horizontally, a little above the middle, on the primary screen's work area.
    std::vector<Screen> screens = list_screens(display);
    const auto primary_screen = std::find_if(screens.begin(), screens.end(),
                                             [](const Screen& screen) { return screen.primary; });
    // Without a primary screen the window stays where the window manager put it.
    if (primary_screen == screens.end()) return;
    const Rect area = primary_screen->visible_frame;
    // Example: work area at (0, 27) of 1920x1053 and a default size of 800x646 give x = 560 and y
    // = 27 + 135.67, rounded to 163. The max() keeps windows larger than the area at its top-left
    // corner.
    target = Point{primary.x + area.origin.x + std::max(0.0, (area.size.width - default_size_.width) / 2),
                   primary.y + area.origin.y + std::max(0.0, (area.size.height - default_size_.height) / 3)};
    target.x = std::round(target.x);
    target.y = std::round(target.y);
  }
  x11::move_surface(native_surface, target);
}

void GtkNativeWindow::check_moved() {
  // The X server reports before GDK has seen the event; measure once the loop is back.
  struct Pending {
    std::weak_ptr<bool> alive;
    GtkNativeWindow* window;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* pending = static_cast<Pending*>(data);
        const auto alive = pending->alive.lock();
        if (!alive || !*alive || !pending->window->reporting()) return G_SOURCE_REMOVE;
        GtkNativeWindow& window = *pending->window;
        const Point origin = window.outer_frame().origin;
        // The first measurement only records the origin; later ones report a move only when the
        // origin differs.
        if (window.last_origin_ && *window.last_origin_ != origin) window.observer_.on_moved();
        window.last_origin_ = origin;
        return G_SOURCE_REMOVE;
      },
      new Pending{alive_, this}, [](gpointer data) { delete static_cast<Pending*>(data); });
}

void GtkNativeWindow::on_active_changed(GObject*, GParamSpec*, gpointer self) {
  auto* window = static_cast<GtkNativeWindow*>(self);
  const bool focused = gtk_window_is_active(window->window_.get());
  // Repeated notifications with an unchanged state are dropped, so each report is a real change.
  if (focused == window->focused_) return;
  window->focused_ = focused;
  if (window->reporting()) window->observer_.on_focus_changed(focused);
}

void GtkNativeWindow::on_scale_changed(GObject*, GParamSpec*, gpointer self) {
  auto* window = static_cast<GtkNativeWindow*>(self);
  const double scale = gtk_widget_get_scale_factor(GTK_WIDGET(window->window_.get()));
  if (scale == window->last_scale_) return;
  window->last_scale_ = scale;
  if (window->reporting()) window->observer_.on_scale_factor_changed(scale);
}

void GtkNativeWindow::on_surface_layout(GdkSurface*, int width, int height, gpointer self) {
  auto* window = static_cast<GtkNativeWindow*>(self);
  const Size size{static_cast<double>(width), static_cast<double>(height)};
  // Layouts with an unchanged size return here without checking for moves; moves then come from
  // the configure watch.
  if (size == window->last_size_) return;
  // The first layout sets the initial size and is not reported as a resize.
  const bool first = window->last_size_ == Size{};
  window->last_size_ = size;
  if (!first && window->reporting()) window->observer_.on_resized();
  // Checks for a move on every size change as well, and on the first layout records the origin
  // that later checks compare with.
  window->check_moved();
}

}  // namespace tarvelo::platform::gtk
