#pragma once
// Monitors, the pointer and the colour theme as GTK reports them. Main thread only.

#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "platform/platform.h"

namespace tarvelo::platform::gtk {

// Every monitor of the display; frames relative to the primary monitor's top-left.
std::vector<Screen> list_screens(GdkDisplay* display);
// One monitor of the display, as list_screens describes it.
Screen describe_screen(GdkDisplay* display, GdkMonitor* monitor);

// The offset that turns GDK's global coordinates into coordinates whose origin is the
// primary monitor's top-left corner.
Point primary_origin(GdkDisplay* display);

std::optional<Point> pointer_position(GdkDisplay* display);

// Dark when the settings prefer a dark variant or the theme's name says it is dark.
Theme current_theme(GtkSettings* settings);

}  // namespace tarvelo::platform::gtk
