#pragma once
// What GTK 4 leaves to the X11 window system: placing a toplevel, reading where it is and
// what frame the window manager drew around it, keeping it above other windows, the
// pointer, the work area and the primary monitor. Main thread only. On a display that is
// not X11 every query answers nothing and every request does nothing.
//
// Positions are in GDK's global logical coordinates (X11 root pixels divided by the
// scale factor).

#include <gtk/gtk.h>

#include <functional>
#include <optional>

#include "platform/geometry.h"

namespace tarvelo::platform::gtk::x11 {

bool is_x11(GdkDisplay* display);

// Where the surface's top-left corner is on the root window.
std::optional<Point> surface_origin(GdkSurface* surface);

// The frame a reparenting window manager draws around the surface (_NET_FRAME_EXTENTS).
struct FrameExtents {
  double left = 0;
  double right = 0;
  double top = 0;
  double bottom = 0;
};
std::optional<FrameExtents> frame_extents(GdkSurface* surface);

// Asks for the surface's top-left corner to go to `origin`. Without a window manager the
// move is immediate; a window manager places the frame there (north-west gravity) or
// decides otherwise.
void move_surface(GdkSurface* surface, Point origin);

// Asks the window manager to keep the surface above ordinary windows (EWMH). Without a
// window manager there is no stacking policy and nothing changes.
void set_keep_above(GdkSurface* surface, bool above);

std::optional<Point> pointer_position(GdkDisplay* display);
std::optional<Rect> monitor_workarea(GdkMonitor* monitor);
// Null when the display names none.
GdkMonitor* primary_monitor(GdkDisplay* display);

// Calls `on_configure` whenever the X server reports that the surface was moved or
// resized (ConfigureNotify, real or synthetic).
class ConfigureWatch {
 public:
  ConfigureWatch(GdkSurface* surface, std::function<void()> on_configure);
  ~ConfigureWatch();
  ConfigureWatch(const ConfigureWatch&) = delete;
  ConfigureWatch& operator=(const ConfigureWatch&) = delete;

 private:
  static gboolean on_xevent(GdkDisplay* display, gpointer xevent, gpointer self);

  GdkDisplay* display_ = nullptr;
  unsigned long window_ = 0;
  gulong handler_ = 0;
  std::function<void()> on_configure_;
};

}  // namespace tarvelo::platform::gtk::x11
