// Website data: web views share one persistent session whose cookies are kept on disk in
// the program's data folder; an incognito web view keeps everything in memory only.

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <filesystem>

#include "backend_harness.h"

namespace tarvelo::platform::testing {
namespace {

// Picks the widget at (320, 200) in the active window, a point inside the content area. Returns
// null when that widget is not a web view, for example before the view has been laid out.
WebKitNetworkSession* session_of_shown_view() {
  GtkWidget* picked = gtk_widget_pick(GTK_WIDGET(active_gtk_window()), 320, 200, GTK_PICK_DEFAULT);
  if (picked == nullptr || !WEBKIT_IS_WEB_VIEW(picked)) return nullptr;
  return webkit_web_view_get_network_session(WEBKIT_WEB_VIEW(picked));
}

// Adds a cookie for https://example.test valid for a day; true once the session has it.
bool add_cookie(WebKitNetworkSession* session, const char* name) {
  // The max-age is 24 * 60 * 60 = 86400 seconds, one day.
  SoupCookie* cookie = soup_cookie_new(name, "1", "example.test", "/", 24 * 60 * 60);
  soup_cookie_set_secure(cookie, TRUE);
  bool done = false;
  // Adding is asynchronous; the callback finishes the call and sets `done`.
  webkit_cookie_manager_add_cookie(
      webkit_network_session_get_cookie_manager(session), cookie, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer flag) {
        webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
        *static_cast<bool*>(flag) = true;
      },
      &done);
  soup_cookie_free(cookie);
  // Returns false if the session does not confirm the cookie before the spin gives up.
  return spin_until([&] { return done; });
}

std::vector<std::string> cookie_names(WebKitNetworkSession* session) {
  std::vector<std::string> names;
  bool done = false;
  // The callback receives a single user-data pointer, so the output list and the done flag are
  // bundled together here.
  struct Pending {
    std::vector<std::string>* names;
    bool* done;
  } pending{&names, &done};
  webkit_cookie_manager_get_all_cookies(
      webkit_network_session_get_cookie_manager(session), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        // Each cookie's name is collected. Both the list and every cookie in it are freed
        // afterwards.
        GList* cookies = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
        for (GList* item = cookies; item != nullptr; item = item->next) {
          p->names->emplace_back(soup_cookie_get_name(static_cast<SoupCookie*>(item->data)));
        }
        g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
        *p->done = true;
      },
      &pending);
  spin_until([&] { return done; });
  return names;
}

TEST_F(BackendTest, CookiesPersistInTheDataFolderAndIncognitoKeepsNothing) {
  // A loaded page ensures the shown view exists and has a network session.
  ASSERT_TRUE(load_and_wait("tarvelo-test://app/plain.html"));
  WebKitNetworkSession* persistent = session_of_shown_view();
  ASSERT_NE(persistent, nullptr);
  EXPECT_FALSE(webkit_network_session_is_ephemeral(persistent));
  ASSERT_TRUE(add_cookie(persistent, "kept"));
  // The cookie database is expected at <user data dir>/tarvelo/cookies.sqlite.
  const std::filesystem::path database = std::filesystem::path(g_get_user_data_dir()) / "tarvelo" / "cookies.sqlite";
  // The file may be written some time after the cookie is added, so the check spins.
  EXPECT_TRUE(spin_until([&] { return std::filesystem::exists(database); }))
      << database << " holds the cookies across restarts";

  WebViewOptions incognito = web_view_options();
  incognito.incognito = true;
  replace_web_view(incognito);
  ASSERT_TRUE(load_and_wait("tarvelo-test://app/plain.html"));
  // The new view takes the window's content once it has been laid out.
  WebKitNetworkSession* ephemeral = nullptr;
  // Spins until the widget picked is a different view, with a session other than the persistent
  // one.
  ASSERT_TRUE(spin_until([&] {
    ephemeral = session_of_shown_view();
    return ephemeral != nullptr && ephemeral != persistent;
  }));
  EXPECT_TRUE(webkit_network_session_is_ephemeral(ephemeral));
  EXPECT_EQ(cookie_names(ephemeral), std::vector<std::string>{}) << "an incognito view sees no stored cookie";
  // A cookie added to the ephemeral session must not show up in the persistent one, which still
  // holds only "kept".
  ASSERT_TRUE(add_cookie(ephemeral, "forgotten"));
  EXPECT_EQ(cookie_names(persistent), std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace tarvelo::platform::testing
