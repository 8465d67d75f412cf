/*
 * Turns GDK monitors, the pointer and GTK settings into the platform's Screen, Point and Theme
 * values, moving every position so the primary monitor's top-left corner is (0, 0). The primary is
 * the X11 primary monitor when the X11 helper reports one, else the first monitor GDK lists. Work
 * areas come from the X11 helper and fall back to the whole monitor geometry.
 */
#include "platform/gtk/screens.h"

#include <string>
#include <string_view>

#include "platform/gtk/x11_window.h"

namespace tarvelo::platform::gtk {

namespace {

Rect to_rect(const GdkRectangle& area) {
  return Rect{{static_cast<double>(area.x), static_cast<double>(area.y)},
              {static_cast<double>(area.width), static_cast<double>(area.height)}};
}

// Subtracts the primary's origin: with the primary at (1920, 0), a monitor at (0, 0) becomes
// (-1920, 0) and the primary itself (0, 0).
Rect offset(Rect rect, Point origin) {
  rect.origin.x -= origin.x;
  rect.origin.y -= origin.y;
  return rect;
}

// The X11 primary monitor, else the first one listed. Null without monitors.
GdkMonitor* primary_or_first(GdkDisplay* display) {
  if (GdkMonitor* primary = x11::primary_monitor(display)) return primary;
  GListModel* monitors = gdk_display_get_monitors(display);
  if (g_list_model_get_n_items(monitors) == 0) return nullptr;
  auto* first = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0));
  g_object_unref(first);  // the list keeps it alive
  return first;
}

// The model name is preferred over the connector; an empty string counts as missing, and with
// neither the screen is unnamed.
std::optional<std::string> monitor_name(GdkMonitor* monitor) {
  const char* model = gdk_monitor_get_model(monitor);
  const char* connector = gdk_monitor_get_connector(monitor);
  if (model != nullptr && *model != '\0') return std::string(model);
  if (connector != nullptr && *connector != '\0') return std::string(connector);
  return std::nullopt;
}

}  // namespace

Point primary_origin(GdkDisplay* display) {
  GdkMonitor* primary = primary_or_first(display);
  // With no monitors the origin is (0, 0), so positions stay in GDK's coordinates.
  if (primary == nullptr) return {};
  GdkRectangle area{};
  gdk_monitor_get_geometry(primary, &area);
  return Point{static_cast<double>(area.x), static_cast<double>(area.y)};
}

// The primary is recomputed on each call and compared by pointer with the monitor described.
Screen describe_screen(GdkDisplay* display, GdkMonitor* monitor) {
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const Rect frame = to_rect(area);
  const Point origin = primary_origin(display);
  return Screen{
      .name = monitor_name(monitor),
      .frame = offset(frame, origin),
      .visible_frame = offset(x11::monitor_workarea(monitor).value_or(frame), origin),
      .scale_factor = static_cast<double>(gdk_monitor_get_scale_factor(monitor)),
      .primary = monitor == primary_or_first(display),
  };
}

std::vector<Screen> list_screens(GdkDisplay* display) {
  std::vector<Screen> screens;
  if (display == nullptr) return screens;
  GListModel* monitors = gdk_display_get_monitors(display);
  const guint count = g_list_model_get_n_items(monitors);
  for (guint index = 0; index < count; ++index) {
    // g_list_model_get_item returns a new reference, released once the monitor has been described.
    auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, index));
    screens.push_back(describe_screen(display, monitor));
    g_object_unref(monitor);
  }
  return screens;
}

std::optional<Point> pointer_position(GdkDisplay* display) {
  const std::optional<Point> position = x11::pointer_position(display);
  if (!position) return std::nullopt;
  const Point origin = primary_origin(display);
  // The pointer is shifted by the same origin as the screen frames, so the two can be compared
  // directly.
  return Point{position->x - origin.x, position->y - origin.y};
}

// Null settings give Light. Either the prefer-dark flag or a lower-cased name ending in "-dark"
// gives Dark: "Adwaita-Dark" becomes "adwaita-dark" and counts as dark.
Theme current_theme(GtkSettings* settings) {
  if (settings == nullptr) return Theme::Light;
  gboolean prefer_dark = FALSE;
  char* theme_name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &theme_name, nullptr);
  bool dark = prefer_dark != FALSE;
  if (theme_name != nullptr) {
    std::string name(theme_name);
    for (char& c : name) c = static_cast<char>(g_ascii_tolower(c));
    dark = dark || std::string_view(name).ends_with("-dark");
    g_free(theme_name);
  }
  return dark ? Theme::Dark : Theme::Light;
}

}  // namespace tarvelo::platform::gtk
