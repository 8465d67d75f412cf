/*
 * Tracks the desktop's light or dark preference from the settings portal without ever blocking:
 * the constructor asks for the session bus, on_bus subscribes to SettingChanged and then issues
 * one Read, and both on_read and on_setting_changed decode the value with from_value and hand it
 * to update, which stores it and runs the callback. Every asynchronous step shares one
 * cancellable, which the destructor cancels, so a reply arriving afterwards finishes with an error
 * and never reaches the destroyed object.
 */
#include "platform/gtk/color_scheme.h"

#include <cstring>

namespace tarvelo::platform::gtk {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

}  // namespace

DesktopColorScheme::DesktopColorScheme(std::function<void()> changed) : changed_(std::move(changed)) {
  // Asynchronous throughout: start-up never waits for the bus or the portal.
  g_bus_get(G_BUS_TYPE_SESSION, cancellable_, &DesktopColorScheme::on_bus, this);
}

DesktopColorScheme::~DesktopColorScheme() {
  // Cancelled first so that a pending bus or Read request completes with failure instead of
  // calling back into this object; the subscription is then removed before the connection is
  // released.
  g_cancellable_cancel(cancellable_);
  if (bus_ != nullptr) {
    if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    g_object_unref(bus_);
  }
  g_object_unref(cancellable_);
}

std::optional<Theme> DesktopColorScheme::from_value(GVariant* value) {
  // Takes a reference of its own so that the loop can drop each layer the same way; a variant
  // holding a variant holding 1 unwraps twice and yields dark.
  GVariant* inner = value != nullptr ? g_variant_ref(value) : nullptr;
  while (inner != nullptr && g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* next = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = next;
  }
  std::optional<Theme> theme;
  if (inner != nullptr && g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) {
    switch (g_variant_get_uint32(inner)) {
      case 1: theme = Theme::Dark; break;
      case 2: theme = Theme::Light; break;
      default: break;
    }
  }
  if (inner != nullptr) g_variant_unref(inner);
  return theme;
}

void DesktopColorScheme::on_bus(GObject*, GAsyncResult* result, gpointer data) {
  GDBusConnection* bus = g_bus_get_finish(result, nullptr);
  if (bus == nullptr) return;  // cancelled, or no session bus: the GTK theme decides
  auto* self = static_cast<DesktopColorScheme*>(data);
  // Subscribing before the Read means a change published while the Read is in flight is still
  // seen.
  self->bus_ = bus;
  self->subscription_ = g_dbus_connection_signal_subscribe(
      bus, kPortal, kSettings, "SettingChanged", kPortalPath, kAppearance, G_DBUS_SIGNAL_FLAGS_NONE,
      &DesktopColorScheme::on_setting_changed, self, nullptr);
  g_dbus_connection_call(bus, kPortal, kPortalPath, kSettings, "Read", g_variant_new("(ss)", kAppearance, kColorScheme),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, self->cancellable_,
                         &DesktopColorScheme::on_read, self);
}

void DesktopColorScheme::on_read(GObject* source, GAsyncResult* result, gpointer data) {
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  if (reply == nullptr) return;  // cancelled, no portal, or no such setting
  // The reply has type (v); child 0 is that variant, and from_value unwraps it.
  GVariant* value = g_variant_get_child_value(reply, 0);
  static_cast<DesktopColorScheme*>(data)->update(from_value(value));
  g_variant_unref(value);
  g_variant_unref(reply);
}

void DesktopColorScheme::on_setting_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                                            GVariant* parameters, gpointer data) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const char* name_space = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  // The two strings are borrowed from parameters, while the v conversion returns a new reference,
  // released below.
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
  if (std::strcmp(name_space, kAppearance) == 0 && std::strcmp(key, kColorScheme) == 0) {
    static_cast<DesktopColorScheme*>(data)->update(from_value(value));
  }
  g_variant_unref(value);
}

void DesktopColorScheme::update(std::optional<Theme> preference) {
  // Stores even an unchanged or absent value and runs the callback whenever one was given;
  // deciding whether anything visible changed is left to the callback.
  preference_ = preference;
  if (changed_) changed_();
}

}  // namespace tarvelo::platform::gtk
