// Windows of the GTK backend: closing, size and place, what the window system reports.

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "backend_harness.h"

namespace tarvelo::platform::testing {
namespace {

namespace json = boost::json;

// Closing through GTK only raises a close request for the application to answer. The window stays
// visible and undestroyed until window_->close() is called, and that call destroys it without
// raising a second request, so close_requests stays at 1.
TEST_F(BackendTest, CloseRequestsReachTheObserverAndCloseDestroysTheWindow) {
  ASSERT_TRUE(load_and_wait("tarvelo-test://app/plain.html"));
  GtkWindow* native = active_gtk_window();
  ASSERT_NE(native, nullptr);

  gtk_window_close(native);  // what the close button does
  // A fixed spin is used because the checks that follow expect nothing further to happen, such as
  // no destruction, and that cannot be waited for.
  spin_for(100ms);
  EXPECT_EQ(window_events_.close_requests, 1);
  EXPECT_TRUE(window_->is_visible()) << "the window waits for the application's decision";
  EXPECT_EQ(window_events_.destroyed, 0);

  window_->close();
  // Destruction may arrive on a later turn of the loop, so the test polls for up to 5 s rather
  // than checking at once.
  EXPECT_TRUE(spin_until([&] { return window_events_.destroyed == 1; }, 5s));
  EXPECT_EQ(window_events_.close_requests, 1);
}

// Choosing the menu item must leave the same state as the close button in the test above: one
// request and no destruction.
TEST_F(BackendTest, CloseWindowItemActsLikeTheCloseButton) {
  ASSERT_TRUE(load_and_wait("tarvelo-test://app/plain.html"));
  choose_menu_item("Close Window");
  spin_for(100ms);
  EXPECT_EQ(window_events_.close_requests, 1);
  EXPECT_EQ(window_events_.destroyed, 0);
}

TEST_F(BackendTest, WindowHasItsContentSizeCentredOnThePrimaryScreen) {
  ASSERT_TRUE(load_and_wait("tarvelo-test://app/plain.html"));
  // The window may reach its content size only after some turns of the loop, so the test polls for
  // it. On timeout the message prints the size actually reached.
  ASSERT_TRUE(spin_until([&] { return window_->content_frame().size == Size{640, 400}; }, 5s))
      << window_->content_frame().size.width << "x" << window_->content_frame().size.height;
  EXPECT_EQ(web_view_->bounds(), (Rect{{0, 0}, {640, 400}}));

  const std::vector<Screen> screens = session().platform->screens();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_TRUE(screens[0].primary);
  EXPECT_EQ(screens[0].frame, (Rect{{0, 0}, {1280, 1024}}));

  // Without a window manager the window has no frame: its content sits below the menu bar.
  const Rect outer = window_->outer_frame();
  const Rect content = window_->content_frame();
  // Horizontal centring on the 1280-pixel screen means the outer left edge is at (1280 - w) / 2
  // for outer width w. For example, w = 640 gives 320. One pixel of slack covers an odd remainder.
  EXPECT_NEAR(outer.origin.x, (1280 - outer.size.width) / 2, 1);
  EXPECT_GT(outer.origin.y, 0);
  EXPECT_LT(outer.origin.y, (1024 - outer.size.height) / 2) << "a little above the middle";
  // The content shares the outer frame's left and bottom edges but starts lower, so all the extra
  // outer height lies above the content.
  EXPECT_EQ(content.origin.x, outer.origin.x);
  EXPECT_GT(content.origin.y, outer.origin.y);
  EXPECT_EQ(content.origin.y + content.size.height, outer.origin.y + outer.size.height);

  // The window's screen is the one screen; the pointer is where X puts it.
  const std::optional<Screen> screen = window_->current_screen();
  ASSERT_TRUE(screen.has_value());
  EXPECT_EQ(screen->frame, screens[0].frame);
  EXPECT_TRUE(screen->primary);
  // With --sync, xdotool returns only after the pointer has moved, so the position can be read
  // straight away.
  ASSERT_TRUE(run_tool({XDOTOOL, "mousemove", "--sync", "300", "200"}));
  EXPECT_EQ(session().platform->cursor_position(), (Point{300, 200}));
}

TEST_F(BackendTest, WindowReportsWhatTheWindowSystemDoesToIt) {
  ASSERT_TRUE(load_and_wait("tarvelo-test://app/plain.html"));
  ASSERT_TRUE(spin_until([&] { return window_->content_frame().size == Size{640, 400}; }, 5s));
  EXPECT_TRUE(window_->is_focused());
  EXPECT_EQ(window_events_.focus_changes, std::vector<bool>{true});
  // The chrome is the outer size minus the 640x400 content. It is used to predict the content size
  // after the outer resize. For example, an outer of 640x430 gives a chrome of 0x30, so a 700x500
  // outer should leave 700x470 of content.
  const Size chrome{window_->outer_frame().size.width - 640, window_->outer_frame().size.height - 400};
  EXPECT_EQ(window_events_.moved, 0) << "placing the window is not a move";
  EXPECT_EQ(window_events_.resized, 0) << "nor is giving it its first size";

  // The anchored pattern matches only a window titled exactly "Backend test".
  ASSERT_TRUE(run_tool({XDOTOOL, "search", "--name", "^Backend test$", "windowmove", "100", "50"}));
  EXPECT_TRUE(spin_until([&] { return window_events_.moved >= 1; }, 5s));
  EXPECT_EQ(window_->outer_frame().origin, (Point{100, 50}));

  ASSERT_TRUE(run_tool({XDOTOOL, "search", "--name", "^Backend test$", "windowsize", "700", "500"}));
  EXPECT_TRUE(spin_until([&] { return window_events_.resized >= 1; }, 5s));
  // The resize event can come before the frame has its final size, so the size is waited for
  // separately.
  EXPECT_TRUE(spin_until([&] { return window_->outer_frame().size == Size{700, 500}; }, 5s));
  EXPECT_EQ(window_->content_frame().size, (Size{700 - chrome.width, 500 - chrome.height}));
  EXPECT_EQ(web_view_->bounds().size, window_->content_frame().size);

  // A modal dialog attached to the window disables it until it goes.
  GtkWidget* dialog = gtk_window_new();
  gtk_window_set_transient_for(GTK_WINDOW(dialog), active_gtk_window());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_present(GTK_WINDOW(dialog));
  // No loop spin happens between presenting or destroying the dialog and the check, so is_enabled
  // must follow the modal dialog at once.
  EXPECT_FALSE(window_->is_enabled());
  gtk_window_destroy(GTK_WINDOW(dialog));
  EXPECT_TRUE(window_->is_enabled());

  GtkSettings* settings = gtk_settings_get_default();
  const Theme before = session().platform->theme();
  // The test picks the theme opposite to the current one, so the first set is a real change. The
  // second set restores the first theme, and the two changes must be recorded in that order: the
  // opposite theme, then the original.
  const bool dark = before == Theme::Light;
  g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
  EXPECT_EQ(session().platform->theme(), dark ? Theme::Dark : Theme::Light);
  g_object_set(settings, "gtk-application-prefer-dark-theme", !dark, nullptr);
  EXPECT_EQ(window_events_.theme_changes, (std::vector<Theme>{dark ? Theme::Dark : Theme::Light, before}));
}

}  // namespace
}  // namespace tarvelo::platform::testing
