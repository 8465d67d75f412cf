/*
 * Bridges GDK surfaces and displays to raw Xlib calls for placing a window, reading its position
 * and frame, keeping it above others, and querying the pointer and work area. Each function first
 * gets the Xlib Display through xdisplay_of or is_x11, and answers nothing or does nothing when
 * the surface or display is not X11. Coordinates read from X are divided by the GDK scale factor,
 * and coordinates sent to X are multiplied and rounded, so callers work in logical units.
 * ConfigureWatch stays connected to the display's xevent signal for as long as it lives and picks
 * out ConfigureNotify events for one X window.
 */
#include "platform/gtk/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk/x11/gdkx.h>

#include <utility>

namespace tarvelo::platform::gtk::x11 {

namespace {

// Null for a null surface or for one from another GDK backend; every caller below treats this null
// as its not-X11 exit.
Display* xdisplay_of(GdkSurface* surface) {
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return nullptr;
  return gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
}

// GDK reports an integer scale; a non-positive answer becomes 1, so the divisions by this result
// never divide by zero or flip the sign.
double scale_of(GdkSurface* surface) {
  const int scale = gdk_surface_get_scale_factor(surface);
  return scale > 0 ? scale : 1;
}

}  // namespace

bool is_x11(GdkDisplay* display) { return display != nullptr && GDK_IS_X11_DISPLAY(display); }

std::optional<Point> surface_origin(GdkSurface* surface) {
  Display* xdisplay = xdisplay_of(surface);
  if (xdisplay == nullptr) return std::nullopt;
  const Window window = gdk_x11_surface_get_xid(surface);
  // An XID of 0 means there is no X window to translate from.
  if (window == 0) return std::nullopt;
  int root_x = 0;
  int root_y = 0;
  Window child = 0;
  // Translates the window's own (0, 0) into root coordinates; the call requires the child output,
  // but nothing reads it.
  if (!XTranslateCoordinates(xdisplay, window, DefaultRootWindow(xdisplay), 0, 0, &root_x, &root_y,
                             &child)) {
    return std::nullopt;
  }
  const double scale = scale_of(surface);
  // Root pixels become logical units: at scale 2, root (1200, 600) gives (600, 300).
  return Point{root_x / scale, root_y / scale};
}

std::optional<FrameExtents> frame_extents(GdkSurface* surface) {
  Display* xdisplay = xdisplay_of(surface);
  if (xdisplay == nullptr) return std::nullopt;
  const Window window = gdk_x11_surface_get_xid(surface);
  Atom actual_type = 0;
  int actual_format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  // The property is read from offset 0 for at most four 32-bit items and is not deleted; the atom
  // is created if it does not exist yet.
  const Atom property = XInternAtom(xdisplay, "_NET_FRAME_EXTENTS", False);
  const int status = XGetWindowProperty(xdisplay, window, property, 0, 4, False, XA_CARDINAL,
                                        &actual_type, &actual_format, &count, &remaining, &data);
  std::optional<FrameExtents> extents;
  // Anything but exactly four CARDINALs of format 32 leaves extents empty. This covers a missing
  // property, a wrong type or a short read. The values are taken in the order left, right, top,
  // bottom.
  if (status == Success && actual_type == XA_CARDINAL && actual_format == 32 && count == 4) {
    // Format-32 properties come back as longs.
    const auto* values = reinterpret_cast<const long*>(data);
    const double scale = scale_of(surface);
    extents = FrameExtents{values[0] / scale, values[1] / scale, values[2] / scale,
                           values[3] / scale};
  }
  // The buffer is freed whenever Xlib returned one, even when the checks above rejected its
  // contents.
  if (data != nullptr) XFree(data);
  return extents;
}

void move_surface(GdkSurface* surface, Point origin) {
  Display* xdisplay = xdisplay_of(surface);
  if (xdisplay == nullptr) return;
  const Window window = gdk_x11_surface_get_xid(surface);
  const double scale = scale_of(surface);
  // Logical units become device pixels. Adding 0.5 before truncation rounds non-negative values to
  // the nearest pixel: 100.3 at scale 2 gives 200.6 + 0.5, which becomes 201.
  const int x = static_cast<int>(origin.x * scale + 0.5);
  const int y = static_cast<int>(origin.y * scale + 0.5);

  // Tell a window manager the position is wanted, not a default it may override.
  XSizeHints* hints = XAllocSizeHints();
  long supplied = 0;
  // The existing hints are read first, so flags and fields already set stay in place, and only the
  // position bits are added. XAllocSizeHints returns zeroed hints, so a failed read starts from an
  // empty set.
  XGetWMNormalHints(xdisplay, window, hints, &supplied);
  hints->flags |= USPosition | PPosition | PWinGravity;
  hints->x = x;
  hints->y = y;
  // North-west gravity makes x and y name the outer top-left corner of the frame.
  hints->win_gravity = NorthWestGravity;
  XSetWMNormalHints(xdisplay, window, hints);
  XFree(hints);

  // The hints are set before the move, so a window manager handling the move already sees
  // USPosition. XFlush sends both requests now instead of leaving them in Xlib's output buffer.
  XMoveWindow(xdisplay, window, x, y);
  XFlush(xdisplay);
}

void set_keep_above(GdkSurface* surface, bool above) {
  Display* xdisplay = xdisplay_of(surface);
  if (xdisplay == nullptr) return;
  // A _NET_WM_STATE client message: the window manager changes the state, so the message goes to
  // the root window, not to the window itself.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = gdk_x11_surface_get_xid(surface);
  event.xclient.message_type = XInternAtom(xdisplay, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = above ? 1 : 0;  // _NET_WM_STATE_ADD / _REMOVE
  // l[1] is the first state to change and l[2] a second one, where 0 means none; l[3] gives the
  // source of the request.
  event.xclient.data.l[1] = static_cast<long>(XInternAtom(xdisplay, "_NET_WM_STATE_ABOVE", False));
  event.xclient.data.l[2] = 0;
  event.xclient.data.l[3] = 1;  // a normal application
  // The substructure masks reach a window manager that selected SubstructureRedirect on the root.
  XSendEvent(xdisplay, DefaultRootWindow(xdisplay), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(xdisplay);
}

std::optional<Point> pointer_position(GdkDisplay* display) {
  if (!is_x11(display)) return std::nullopt;
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  Window root = 0;
  Window child = 0;
  int root_x = 0;
  int root_y = 0;
  int window_x = 0;
  int window_y = 0;
  unsigned int buttons = 0;
  // The pointer is queried on the root, so root_x and root_y are already global; the
  // window-relative and button outputs go unused. The call returns False when the pointer is on a
  // different screen.
  if (!XQueryPointer(xdisplay, DefaultRootWindow(xdisplay), &root, &child, &root_x, &root_y,
                     &window_x, &window_y, &buttons)) {
    return std::nullopt;
  }
  // Every X11 monitor shares GDK's one window scale.
  GListModel* monitors = gdk_display_get_monitors(display);
  double scale = 1;
  // The first monitor's factor is used for all of them; an empty list, or a non-positive factor
  // below, falls back to 1.
  if (g_list_model_get_n_items(monitors) > 0) {
    auto* first = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0));
    scale = gdk_monitor_get_scale_factor(first);
    g_object_unref(first);
  }
  if (scale <= 0) scale = 1;
  return Point{root_x / scale, root_y / scale};
}

std::optional<Rect> monitor_workarea(GdkMonitor* monitor) {
  if (monitor == nullptr || !GDK_IS_X11_MONITOR(monitor)) return std::nullopt;
  GdkRectangle area{};
  gdk_x11_monitor_get_workarea(monitor, &area);
  // An empty rectangle is reported as no work area rather than as a zero-sized one.
  if (area.width <= 0 || area.height <= 0) return std::nullopt;
  return Rect{{static_cast<double>(area.x), static_cast<double>(area.y)},
              {static_cast<double>(area.width), static_cast<double>(area.height)}};
}

GdkMonitor* primary_monitor(GdkDisplay* display) {
  if (!is_x11(display)) return nullptr;
  return gdk_x11_display_get_primary_monitor(display);
}

ConfigureWatch::ConfigureWatch(GdkSurface* surface, std::function<void()> on_configure)
    : on_configure_(std::move(on_configure)) {
  // On a non-X11 surface the watch stays inert: handler_ remains 0, so the destructor disconnects
  // nothing and on_configure_ is never called.
  if (xdisplay_of(surface) == nullptr) return;
  display_ = gdk_surface_get_display(surface);
  window_ = gdk_x11_surface_get_xid(surface);
  // this is the user data of the signal, so the object must stay at one address. Copying is
  // deleted, which also removes the implicit move, and the destructor disconnects the handler.
  handler_ = g_signal_connect(display_, "xevent", G_CALLBACK(&ConfigureWatch::on_xevent), this);
}

ConfigureWatch::~ConfigureWatch() {
  // display_ is only read when handler_ was set, which means the constructor reached the connect.
  if (handler_ != 0) g_signal_handler_disconnect(display_, handler_);
}

gboolean ConfigureWatch::on_xevent(GdkDisplay*, gpointer xevent, gpointer self) {
  auto* watch = static_cast<ConfigureWatch*>(self);
  const auto* event = static_cast<const XEvent*>(xevent);
  // The signal carries every X event of the display; only configure events for this watch's own
  // window trigger the callback.
  if (event->type == ConfigureNotify && event->xconfigure.window == watch->window_) {
    watch->on_configure_();
  }
  return FALSE;  // GDK still handles the event
}

}  // namespace tarvelo::platform::gtk::x11
