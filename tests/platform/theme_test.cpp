// The desktop's light or dark preference, published by the settings portal, decides the
// theme over the GTK theme; "no preference" hands the choice back to GTK.

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "backend_harness.h"
#include "platform/gtk/color_scheme.h"

namespace tarvelo::platform::testing {
namespace {

// Stands in for the desktop portal on this test's private session bus: owns its name on
// a connection of its own and announces color-scheme changes as the portal does.
class FakePortal {
 public:
  FakePortal() {
    connection_ = new_session_bus_connection();
    owner_ = g_bus_own_name_on_connection(connection_, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
                                          [](GDBusConnection*, const char*, gpointer self) {
                                            static_cast<FakePortal*>(self)->owned_ = true;
                                          },
                                          nullptr, this, nullptr);
  }
  ~FakePortal() {
    g_bus_unown_name(owner_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  bool owned() const { return owned_; }
  void announce(guint32 scheme) {
    g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/portal/desktop",
                                  "org.freedesktop.portal.Settings", "SettingChanged",
                                  g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                                g_variant_new_uint32(scheme)),
                                  nullptr);
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
  }

 private:
  GDBusConnection* connection_ = nullptr;
  guint owner_ = 0;
  bool owned_ = false;
};

TEST(DesktopColorScheme, ReadsThePortalValueInItsWrappings) {
  auto read = [](GVariant* value) {
    g_variant_ref_sink(value);
    auto theme = gtk::DesktopColorScheme::from_value(value);
    g_variant_unref(value);
    return theme;
  };
  EXPECT_EQ(read(g_variant_new_uint32(1)), Theme::Dark);
  EXPECT_EQ(read(g_variant_new_variant(g_variant_new_variant(g_variant_new_uint32(2)))), Theme::Light);
  EXPECT_EQ(read(g_variant_new_uint32(0)), std::nullopt);
  EXPECT_EQ(read(g_variant_new_uint32(7)), std::nullopt);
  EXPECT_EQ(read(g_variant_new_string("dark")), std::nullopt);
}

TEST_F(BackendTest, ThePortalsPreferenceWinsOverTheGtkTheme) {
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
  ASSERT_EQ(session().platform->theme(), Theme::Light);
  window_events_.theme_changes.clear();

  FakePortal portal;
  ASSERT_TRUE(spin_until([&] { return portal.owned(); }));
  portal.announce(1);
  ASSERT_TRUE(spin_until([&] { return !window_events_.theme_changes.empty(); }));
  EXPECT_EQ(session().platform->theme(), Theme::Dark);
  // GTK's own setting no longer decides while the desktop has a preference.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
  EXPECT_EQ(session().platform->theme(), Theme::Dark);
  portal.announce(0);  // no preference: back to the GTK theme
  ASSERT_TRUE(spin_until([&] { return window_events_.theme_changes.size() == 2; }));
  EXPECT_EQ(window_events_.theme_changes, (std::vector<Theme>{Theme::Dark, Theme::Light}));
}

}  // namespace
}  // namespace tarvelo::platform::testing
