// The application level of the GTK backend: menu bar, single instance, main-loop tasks.

#include <gtk/gtk.h>

#include <atomic>
#include <map>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "backend_harness.h"
#include "platform/gtk/gtk_window.h"

namespace tarvelo::platform::testing {
namespace {

namespace json = boost::json;

// The accelerator of a menu action as GTK has it installed, or "" without one.
std::string installed_accelerator(GtkApplication* application, const std::string& action) {
  // GTK returns a newly allocated, null-terminated array, which may be empty. Only its first entry
  // is compared, and the array is freed before returning.
  char** accels = gtk_application_get_accels_for_action(application, action.c_str());
  std::string first = accels != nullptr && accels[0] != nullptr ? accels[0] : "";
  g_strfreev(accels);
  return first;
}

// The test installs nothing itself. It checks the bar that run_backend_tests installed from
// test_menu() before the tests started, as the GTK backend shaped it.
TEST_F(BackendTest, MenuBarShowsWhatLinuxHasWithItsAccelerators) {
  auto* application = GTK_APPLICATION(g_application_get_default());
  const auto actions = menu_actions(gtk_application_get_menubar(application));
  // Services, Hide, Hide Others, Show All and Bring All to Front are all present in test_menu(),
  // but none of them may reach the bar.
  for (const char* absent : {"Services", "Hide Tarvelo", "Hide Others", "Show All", "Bring All to Front"}) {
    EXPECT_FALSE(actions.contains(absent)) << absent;
  }
  // Control+H stays with the page.
  char** hide_actions = gtk_application_get_actions_for_accel(application, "<Control>h");
  EXPECT_EQ(hide_actions != nullptr ? g_strv_length(hide_actions) : 0u, 0u);
  g_strfreev(hide_actions);
  // The expected strings are GTK accelerators. Primary becomes <Control>, so Redo's
  // primary+shift+Z reads "<Shift><Control>z". Toggle Full Screen shows F11 whatever keys
  // test_menu() gave it, and Zoom and About, given no keys, show "".
  const std::map<std::string, std::string> expected_accelerators = {
      {"Quit Tarvelo", "<Control>q"}, {"Close Window", "<Control>w"}, {"Redo", "<Shift><Control>z"},
      {"Toggle Full Screen", "F11"},  {"Minimize", "<Control>m"},   {"Zoom", ""},
      {"About Tarvelo", ""},
  };
  for (const auto& [label, accelerator] : expected_accelerators) {
    // ASSERT stops at a missing label before actions.at could throw.
    ASSERT_TRUE(actions.contains(label)) << label;
    EXPECT_EQ(installed_accelerator(application, actions.at(label)), accelerator) << label;
  }
  // A disabled item's action is disabled.
  EXPECT_FALSE(g_action_group_get_action_enabled(G_ACTION_GROUP(application),
                                                 actions.at("Disabled__Item").substr(4).c_str()));
  // The empty Help submenu is left out: five drop-downs remain.
  EXPECT_EQ(g_menu_model_get_n_items(gtk_application_get_menubar(application)), 5);

  // Activating About opens its dialog as a toplevel, so every toplevel is scanned for it. The
  // expected name and version are the AboutPanel fields set in test_menu().
  choose_menu_item("About Tarvelo");
  GtkAboutDialog* about = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    if (GTK_IS_ABOUT_DIALOG(item->data)) about = GTK_ABOUT_DIALOG(item->data);
  }
  // Only the list is freed; the windows in it are not.
  g_list_free(toplevels);
  ASSERT_NE(about, nullptr);
  EXPECT_STREQ(gtk_about_dialog_get_program_name(about), "Tarvelo");
  EXPECT_STREQ(gtk_about_dialog_get_version(about), "1.0.0");
  EXPECT_TRUE(window_->is_enabled()) << "the About panel is not modal";
}

// The item labelled `label` at any depth of `model`: its menu and index.
std::pair<GMenuModel*, int> find_entry(GMenuModel* model, std::string_view label) {
  // The search is depth-first: each item's own label is checked before any section or submenu it
  // links to, so the first match in menu order wins. {nullptr, -1} means that no item at any depth
  // has the label.
  for (int index = 0; index < g_menu_model_get_n_items(model); ++index) {
    char* text = nullptr;
    // An item without a label leaves text null and is never matched.
    g_menu_model_get_item_attribute(model, index, G_MENU_ATTRIBUTE_LABEL, "s", &text);
    const bool found = text != nullptr && label == text;
    g_free(text);
    if (found) return {model, index};
    for (const char* link : {G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU}) {
      if (GMenuModel* inner = g_menu_model_get_item_link(model, index, link)) {
        auto entry = find_entry(inner, label);
        g_object_unref(inner);  // the outer model keeps it
        if (entry.first != nullptr) return entry;
      }
    }
  }
  return {nullptr, -1};
}

// The whole bar is replaced by one custom Tasks menu, and test_menu() is restored at the end,
// because later tests and the final Quit choose items from that bar.
TEST_F(BackendTest, ApplicationItemsShowTheirMarksIconsAndShortcutsAndReportTheirIds) {
  auto* application = GTK_APPLICATION(g_application_get_default());
  const auto custom = [](std::string id, std::string text) {
    MenuItem item;
    item.type = MenuItem::Type::Custom;
    item.id = std::move(id);
    item.text = std::move(text);
    return item;
  };
  MenuItem add = custom("add", "Add task");
  // The expected translations: primary+shift+K must show as "<Shift><Control>k", super with
  // ArrowDown as "<Super>Down", and the native icon name Folder as the themed icon "folder".
  add.accelerator = Accelerator{.primary = true, .shift = true, .key = "k"};
  MenuItem done = custom("done", "Show done");
  done.checked = true;
  MenuItem archive = custom("archive", "Archive");
  archive.enabled = false;
  archive.icon = MenuIcon{.native_name = "Folder"};
  archive.accelerator = Accelerator{.super = true, .key = "ArrowDown"};
  MenuItem tasks;
  tasks.type = MenuItem::Type::Submenu;
  tasks.id = "tasks";
  tasks.text = "Tasks";
  tasks.items = {add, done, archive};
  session().platform->install_menu(MenuBar{.id = "bar", .submenus = {tasks}});

  GMenuModel* bar = gtk_application_get_menubar(application);
  EXPECT_EQ(g_menu_model_get_n_items(bar), 1) << "the application's bar shows the new menu only";
  const auto actions = menu_actions(bar);
  ASSERT_TRUE(actions.contains("Add task") && actions.contains("Show done") && actions.contains("Archive"));
  EXPECT_EQ(installed_accelerator(application, actions.at("Add task")), "<Shift><Control>k");
  EXPECT_EQ(installed_accelerator(application, actions.at("Archive")), "<Super>Down");
  // A check item becomes a stateful action whose boolean state is its mark, true here because
  // done.checked is set. The application's action group takes the name without its "app." prefix,
  // hence substr(4).
  GVariant* state = g_action_group_get_action_state(G_ACTION_GROUP(application), actions.at("Show done").substr(4).c_str());
  ASSERT_NE(state, nullptr) << "a check item's action carries its mark";
  EXPECT_TRUE(g_variant_get_boolean(state));
  g_variant_unref(state);
  EXPECT_FALSE(g_action_group_get_action_enabled(G_ACTION_GROUP(application), actions.at("Archive").substr(4).c_str()));
  // The icon is an attribute of the menu item, not of its action, so the item itself is located.
  // The returned model is borrowed from the bar.
  const auto [menu, index] = find_entry(bar, "Archive");
  ASSERT_NE(menu, nullptr);
  GVariant* serialized = g_menu_model_get_item_attribute_value(menu, index, G_MENU_ATTRIBUTE_ICON, nullptr);
  ASSERT_NE(serialized, nullptr);
  // The attribute holds the icon in serialized form. g_icon_deserialize rebuilds a GIcon that this
  // test owns and unrefs.
  GIcon* icon = g_icon_deserialize(serialized);
  g_variant_unref(serialized);
  ASSERT_TRUE(G_IS_THEMED_ICON(icon));
  EXPECT_STREQ(g_themed_icon_get_names(G_THEMED_ICON(icon))[0], "folder") << "the freedesktop name of Folder";
  g_object_unref(icon);

  // Clearing first means that only these two choices are compared. They come back as item ids, in
  // the order they were chosen.
  session().chosen_menu_items.clear();
  choose_menu_item("Show done");
  choose_menu_item("Add task");
  EXPECT_EQ(session().chosen_menu_items, (std::vector<std::string>{"done", "add"}));

  // As a context menu over the window: a popover at the given point of the content.
  window_->popup_menu(tasks, Point{10, 20});
  // The popover is reached through the GTK window class, hence the downcast. pointing_to must
  // equal the content point given to popup_menu.
  GtkPopover* popover = static_cast<gtk::GtkNativeWindow&>(*window_).context_menu();
  ASSERT_NE(popover, nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(popover)));
  GdkRectangle pointing{};
  ASSERT_TRUE(gtk_popover_get_pointing_to(popover, &pointing));
  EXPECT_EQ(std::pair(pointing.x, pointing.y), std::pair(10, 20));
  // The popover is closed before the old bar returns, so it does not stay up into later tests.
  gtk_popover_popdown(popover);
  session().platform->install_menu(test_menu());
}

// This is not a BackendTest: it needs no window, only the platform's task queue, and it still runs
// on the main thread inside the loop.
TEST(MainLoopTasks, RunOnTheMainThreadInPostingOrder) {
  Platform& platform = *session().platform;
  EXPECT_TRUE(platform.is_main_thread());
  constexpr int per_thread = 500;
  std::vector<int> seen_first;
  std::vector<int> seen_second;
  std::atomic<bool> off_main_thread{false};
  bool all_on_main_thread = true;
  {
    // Each call starts a thread that posts 500 tasks. Each task records whether it ran on the main
    // thread and appends its index, so seeing 0..499 in order shows that one poster's tasks keep
    // their order, however the two threads interleave.
    const auto poster = [&](std::vector<int>& seen) {
      return std::thread([&] {
        off_main_thread = off_main_thread || !platform.is_main_thread();
        for (int index = 0; index < per_thread; ++index) {
          platform.post([&, index] {
            all_on_main_thread = all_on_main_thread && platform.is_main_thread();
            seen.push_back(index);
          });
        }
      });
    };
    std::thread first = poster(seen_first);
    std::thread second = poster(seen_second);
    first.join();
    second.join();
  }
  // A task that waits in a nested loop does not hold back the tasks posted after it.
  bool nested_done = false;
  bool later_ran = false;
  // The first task spins a nested loop for up to 5 s, waiting for the second task. It can only
  // succeed if posted tasks are dispatched from inside that nested iteration.
  platform.post([&] { nested_done = spin_until([&] { return later_ran; }, 5s); });
  platform.post([&] { later_ran = true; });
  // The default 20 s limit covers all 1000 indices and the nested task together.
  ASSERT_TRUE(spin_until([&] {
    return seen_first.size() == per_thread && seen_second.size() == per_thread && nested_done;
  }));
  EXPECT_TRUE(off_main_thread);
  EXPECT_TRUE(all_on_main_thread);
  std::vector<int> in_order(per_thread);
  // in_order becomes 0, 1, …, 499.
  std::iota(in_order.begin(), in_order.end(), 0);
  EXPECT_EQ(seen_first, in_order);
  EXPECT_EQ(seen_second, in_order);
}

TEST_F(BackendTest, SecondLaunchHandsItsUrlToTheRunningInstance) {
  // The URL mixes percent escapes, a query and a fragment, and it must arrive as one argument,
  // unchanged.
  const std::string url = "com.fernhollow.tarvelo:/callback?code=a%20b&state=%C3%A9#part";
  session().opened_urls.clear();
  session().reopen_requests.clear();
  // The second instance shares this process's application id, so it should pass the URL here and
  // exit with 0. If it reached on_ready instead, run_second_launch would make it exit with 3.
  const std::optional<int> status = launch_again({url});
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(g_spawn_check_wait_status(*status, nullptr)) << "the second launch exits with 0";
  // The URL arrives asynchronously, so the loop is turned for up to 5 s.
  ASSERT_TRUE(spin_until([&] { return !session().opened_urls.empty(); }, 5s));
  EXPECT_EQ(session().opened_urls, std::vector<std::vector<std::string>>{{url}});
  // Handing over a URL must not also count as a reopen.
  EXPECT_TRUE(session().reopen_requests.empty());
}

TEST_F(BackendTest, SecondLaunchWithoutUrlAsksTheRunningInstanceToReopen) {
  // A page is loaded first so that the window is up when the second launch asks.
  ASSERT_TRUE(load_and_wait("tarvelo-test://app/plain.html"));
  session().opened_urls.clear();
  session().reopen_requests.clear();
  // With no arguments, the second instance asks for a reopen, and the running one reports whether
  // it has visible windows.
  const std::optional<int> status = launch_again({});
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(g_spawn_check_wait_status(*status, nullptr));
  ASSERT_TRUE(spin_until([&] { return !session().reopen_requests.empty(); }, 5s));
  EXPECT_EQ(session().reopen_requests, std::vector<bool>{true}) << "one visible window";
  EXPECT_TRUE(session().opened_urls.empty());
}

}  // namespace
}  // namespace tarvelo::platform::testing
