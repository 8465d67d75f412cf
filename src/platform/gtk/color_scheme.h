#pragma once
// The desktop's light or dark preference, as the freedesktop settings portal publishes it
// (org.freedesktop.appearance color-scheme on the session bus). Desktops that publish
// nothing, or say "no preference", leave the choice to the GTK theme. Main thread.

#include <gio/gio.h>

#include <functional>
#include <optional>

#include "platform/platform.h"

namespace tarvelo::platform::gtk {

class DesktopColorScheme {
 public:
  // `changed` runs whenever the published preference changes (or first becomes known).
  explicit DesktopColorScheme(std::function<void()> changed);
  ~DesktopColorScheme();
  DesktopColorScheme(const DesktopColorScheme&) = delete;
  DesktopColorScheme& operator=(const DesktopColorScheme&) = delete;

  // The desktop's preference; none when it has none or publishes none.
  std::optional<Theme> preference() const { return preference_; }

  // The portal's color-scheme value (a uint32, maybe wrapped in variants): 1 prefers
  // dark, 2 prefers light, anything else no preference.
  static std::optional<Theme> from_value(GVariant* value);

 private:
  static void on_bus(GObject*, GAsyncResult* result, gpointer self);
  static void on_read(GObject* source, GAsyncResult* result, gpointer self);
  static void on_setting_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                                 GVariant* parameters, gpointer self);
  void update(std::optional<Theme> preference);

  std::function<void()> changed_;
  std::optional<Theme> preference_;
  GCancellable* cancellable_ = g_cancellable_new();
  GDBusConnection* bus_ = nullptr;
  unsigned subscription_ = 0;
};

}  // namespace tarvelo::platform::gtk
