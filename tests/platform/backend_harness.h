#pragma once
// What the GTK backend tests share: the running application, a window with a web view
// serving the pages of tests/platform/pages, and ways to wait for the engine.
//
// Each test process launches the application for real (see backend_harness.cpp): main()
// runs the loop, the tests run inside it once the application is ready, spinning the loop
// while they wait, and the process then ends through the menu's Quit item. Main thread
// only, like the backend.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <boost/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gtk/gtk_platform.h"
#include "platform/platform.h"

namespace tarvelo::platform::testing {

using namespace std::chrono_literals;

inline constexpr const char* pages_dir = TARVELO_TESTS_DIR "/platform/pages";

// A self-signed certificate with its key, valid for 127.0.0.1 and localhost.
struct TestCertificate {
  std::string certificate;
  std::string key;
};

// What the running application reports, shared by main() and the tests.
struct Session {
  Platform* platform = nullptr;
  TestCertificate trusted;    // the platform trusts it for 127.0.0.1
  TestCertificate untrusted;  // same names, a different key
  std::vector<std::vector<std::string>> opened_urls;
  std::vector<bool> reopen_requests;
  int will_terminate_calls = 0;
  std::vector<std::string> chosen_menu_items;  // ids from on_menu_item
};
Session& session();

// Spins the loop until `done` holds; false when `limit` passes first.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s);
void spin_for(std::chrono::milliseconds duration);

// Runs a command line tool to completion, its output discarded; true when it exits with 0.
bool run_tool(std::vector<std::string> arguments);

// Launches this test program again as a second instance of the application, with
// `arguments` on its command line, and waits for it to end: its wait status, or nothing
// when it did not end in time.
std::optional<int> launch_again(const std::vector<std::string>& arguments);

// A connection of its own to this test's session bus, for standing in for a desktop
// service (owning its well-known name) apart from the backend's shared connection.
GDBusConnection* new_session_bus_connection();

// The path of a URL without query and fragment: "ipc://localhost/a?b" -> "/a".
std::string path_of(const std::string& url);
std::optional<std::string> header(const Headers& headers, std::string_view name);

// Label -> action name ("app.…") of every item of the installed menu bar.
std::map<std::string, std::string> menu_actions(GMenuModel* model);
// The menu the application installs, with what the tests look for (Quit ends a session).
MenuBar test_menu();
// Activates the installed menu bar's item with this label, as choosing it would.
void choose_menu_item(const std::string& label);

// The GTK window and the web view widget the backend made for BackendTest.
GtkWindow* active_gtk_window();

struct WindowEvents final : WindowObserver {
  int close_requests = 0;
  int destroyed = 0;
  int resized = 0;
  int moved = 0;
  std::vector<bool> focus_changes;
  std::vector<Theme> theme_changes;
  void on_close_requested() override { ++close_requests; }
  void on_destroyed() override { ++destroyed; }
  void on_resized() override { ++resized; }
  void on_moved() override { ++moved; }
  void on_focus_changed(bool focused) override { focus_changes.push_back(focused); }
  void on_scale_factor_changed(double) override {}
  void on_theme_changed(Theme theme) override { theme_changes.push_back(theme); }
};

struct WebViewEvents final : WebViewObserver {
  std::vector<std::string> navigations;
  std::vector<DragEvent> drags;
  int terminations = 0;
  std::string refused_url;  // the one navigation to refuse
  bool on_navigation(std::string_view url) override {
    navigations.emplace_back(url);
    return url != refused_url;
  }
  void on_content_process_terminated() override { ++terminations; }
  void on_file_drag(const DragEvent& event) override { drags.push_back(event); }
};

struct Message {
  std::string text;
  std::string frame_url;
};

// A 640x400 window with a web view: the pages on "tarvelo-test://app/" and, as a second
// origin, "tarvelo-other://elsewhere/"; requests on "ipc" recorded and answered by
// `ipc_answer_`; messages posted through window.ipc recorded. Two user scripts leave
// window.__scriptOrder behind.
class BackendTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The options SetUp gives the web view; a test may change them and replace the view.
  WebViewOptions web_view_options();
  void replace_web_view(const WebViewOptions& options);
  // Loads a page and waits until `count` messages have arrived.
  bool load_and_wait(const std::string& url, std::size_t count = 1, std::chrono::milliseconds limit = 20s);
  bool said(std::string_view text) const;
  static boost::json::object parse(const std::string& text) { return boost::json::parse(text).as_object(); }

  WindowEvents window_events_;
  WebViewEvents web_view_events_;
  std::unique_ptr<NativeWindow> window_;
  std::unique_ptr<NativeWebView> web_view_;
  std::vector<Message> messages_;
  std::vector<HttpRequest> ipc_requests_;
  SchemeHandler ipc_answer_ = [](HttpRequest, SchemeResponder respond) {
    respond(HttpResponse{.status = 200,
                         .headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "*"}},
                         .body = "ok"});
  };
};

}  // namespace tarvelo::platform::testing
