// The application's icon: on X11 every window carries it as _NET_WM_ICON, and the About
// dialog shows it as its logo.

#include <gtk/gtk.h>

#include <memory>

#include "backend_harness.h"

// After GoogleTest: Xlib's macros (None, Bool, Status) clash with its names.
#include <gdk/x11/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tarvelo::platform::testing {
namespace {

// A 2 x 1 icon: an opaque red pixel and a half-transparent blue one.
Icon test_icon() { return Icon{2, 1, {255, 0, 0, 255, 0, 0, 255, 128}}; }

GtkWindow* toplevel_titled(const char* title) {
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
    g_object_unref(window);  // the list keeps it alive
    if (g_strcmp0(gtk_window_get_title(window), title) == 0) return window;
  }
  return nullptr;
}

// _NET_WM_ICON of the window: width, height, then ARGB pixels; empty when unset.
std::vector<unsigned long> net_wm_icon(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return {};
  ::Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, gdk_x11_surface_get_xid(surface), XInternAtom(display, "_NET_WM_ICON", False), 0, 1024,
                     False, XA_CARDINAL, &type, &format, &count, &after, &data);
  std::vector<unsigned long> values;
  if (data != nullptr && format == 32) {
    // Format 32 arrives as longs, sign-extended from 32 bits.
    auto* longs = reinterpret_cast<unsigned long*>(data);
    for (unsigned long i = 0; i < count; ++i) values.push_back(longs[i] & 0xFFFFFFFFul);
  }
  if (data != nullptr) XFree(data);
  return values;
}

TEST_F(BackendTest, TheApplicationIconIsEveryWindowsIconAndTheAboutLogo) {
  session().platform->set_application_icon(test_icon());
  WindowEvents events;
  auto window = session().platform->create_window(WindowOptions{.label = "icon", .title = "icon test"}, events);
  GtkWindow* native = toplevel_titled("icon test");
  ASSERT_NE(native, nullptr);
  std::vector<unsigned long> icon;
  ASSERT_TRUE(spin_until([&] { return !(icon = net_wm_icon(native)).empty(); }));
  // GTK hands X11 the pixels as it draws them, premultiplied: half-transparent blue has
  // its blue halved.
  EXPECT_EQ(icon, (std::vector<unsigned long>{2, 1, 0xFFFF0000, 0x80000080}));

  session().platform->show_about(AboutPanel{.name = "Tarvelo"});
  GtkWindow* about = nullptr;
  ASSERT_TRUE(spin_until([&] {
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      auto* candidate = GTK_WINDOW(g_list_model_get_item(toplevels, i));
      g_object_unref(candidate);
      if (GTK_IS_ABOUT_DIALOG(candidate)) about = candidate;
    }
    return about != nullptr;
  }));
  GdkPaintable* logo = gtk_about_dialog_get_logo(GTK_ABOUT_DIALOG(about));
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(gdk_paintable_get_intrinsic_width(logo), 2);
  EXPECT_EQ(gdk_paintable_get_intrinsic_height(logo), 1);
  gtk_window_close(about);
  window->close();
}

// A window created hidden is set up only when first shown (so that a page can start loading
// first), and is then what it would have been: the icon and exactly the content size asked for.
TEST_F(BackendTest, AWindowCreatedHiddenIsSetUpWhenShown) {
  session().platform->set_application_icon(test_icon());
  WindowEvents events;
  auto window = session().platform->create_window(
      WindowOptions{.label = "late", .title = "late window", .content_size = {500, 300}, .visible = false}, events);
  GtkWindow* native = toplevel_titled("late window");
  ASSERT_NE(native, nullptr);
  EXPECT_FALSE(gtk_widget_get_realized(GTK_WIDGET(native)));
  EXPECT_FALSE(window->is_visible());

  window->present();
  EXPECT_TRUE(gtk_widget_get_realized(GTK_WIDGET(native)));
  ASSERT_TRUE(spin_until([&] { return window->content_frame().size == Size{500, 300}; }))
      << window->content_frame().size.width << "x" << window->content_frame().size.height;
  std::vector<unsigned long> icon;
  ASSERT_TRUE(spin_until([&] { return !(icon = net_wm_icon(native)).empty(); }));
  EXPECT_EQ(icon, (std::vector<unsigned long>{2, 1, 0xFFFF0000, 0x80000080}));
  window->close();
}

}  // namespace
}  // namespace tarvelo::platform::testing
