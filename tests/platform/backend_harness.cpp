// The running application for the GTK backend tests, and main().

#include "backend_harness.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvelo::platform::testing {

namespace {

// The test process and every second launch share this id. The shared id is what makes a second
// launch hand over to the first instance instead of running alone.
constexpr const char* application_id = "com.fernhollow.tarvelo.backendtest";
constexpr const char* second_launch_flag = "--second-launch";

// run_backend_tests or run_second_launch sets this before the platform runs. session()
// dereferences it unchecked, so nothing may call session() earlier.
Session* current_session = nullptr;

// The whole file under pages_dir is read as bytes. The result is empty when the file cannot be
// opened, which serve_page answers with a 404.
std::optional<std::string> read_page(const std::string& name) {
  std::ifstream file(std::string(pages_dir) + "/" + name, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// "tarvelo-test://app/fetch.html?x#y" -> "fetch.html"
std::string page_name(const std::string& url) { return path_of(url).substr(1); }

// Serves the files of tests/platform/pages, and made-up binary data for any name ending
// in ".bin".
void serve_page(HttpRequest request, SchemeResponder respond) {
  // This check comes before any file lookup, so a .bin name never touches the disk.
  if (page_name(request.url).ends_with(".bin")) {
    respond(HttpResponse{.status = 200,
                         .headers = {{"Content-Type", "application/octet-stream"}},
                         .body = std::string("\x00\x01\x02\xff binary", 11)});
    return;
  }
  const std::optional<std::string> page = read_page(page_name(request.url));
  if (!page) {
    respond(HttpResponse{.status = 404, .headers = {{"Content-Type", "text/plain"}}, .body = "missing"});
    return;
  }
  // Every page that is found is served as UTF-8 HTML, whatever its extension.
  respond(HttpResponse{.status = 200, .headers = {{"Content-Type", "text/html; charset=utf-8"}}, .body = *page});
}

}  // namespace

Session& session() { return *current_session; }

bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Wakes the loop now and then, so the deadline is seen even when nothing happens.
  const guint ticker = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  // done is tested before the first iteration, so a condition that already holds returns at once
  // without turning the loop.
  bool met = done();
  while (!met && std::chrono::steady_clock::now() < deadline) {
    // This call blocks until some source is ready. The 20 ms ticker caps each wait, so the
    // deadline is overshot by about one tick plus whatever that iteration dispatches.
    g_main_context_iteration(nullptr, TRUE);
    met = done();
  }
  // The ticker is removed before either return, so each call leaves no source behind.
  g_source_remove(ticker);
  return met;
}

void spin_for(std::chrono::milliseconds duration) {
  // The condition never holds, so the loop turns for the full duration and the false result is
  // dropped.
  spin_until([] { return false; }, duration);
}

// The arguments are taken by value, so the char pointers into them stay valid for the whole spawn.
bool run_tool(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  // g_spawn_sync needs a null-terminated argv.
  argv.push_back(nullptr);
  int status = -1;
  // Both output streams go to /dev/null. Without G_SPAWN_SEARCH_PATH, argv[0] is run as the path
  // given.
  const auto quiet = static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
  // The result is false when the spawn fails or when the tool exits non-zero or by a signal.
  return g_spawn_sync(nullptr, argv.data(), nullptr, quiet, nullptr, nullptr, nullptr, nullptr, &status, nullptr) &&
         g_spawn_check_wait_status(status, nullptr);
}

std::optional<int> launch_again(const std::vector<std::string>& arguments) {
  // This reads the running test binary's own path, so the second launch is the same program with
  // the same application id.
  char* self = g_file_read_link("/proc/self/exe", nullptr);
  if (self == nullptr) return std::nullopt;
  // The flag is placed right after the program name because run_backend_tests in the child looks
  // for it only in argv[1].
  std::vector<std::string> command = {self, second_launch_flag};
  g_free(self);
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : command) argv.push_back(argument.data());
  argv.push_back(nullptr);
  GPid child = 0;
  // G_SPAWN_DO_NOT_REAP_CHILD leaves the exit status for the child watch below to collect.
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &child, nullptr)) {
    return std::nullopt;
  }
  struct Exit {
    bool done = false;
    int status = -1;
  };
  // Shared with the watch, which may outlive this call when the child hangs.
  const auto exit = std::make_shared<Exit>();
  // The watch owns a heap copy of the shared pointer, which its destroy notify deletes. Exit
  // therefore stays alive after this call returns, even when the 20 s wait gives up on a hanging
  // child.
  g_child_watch_add_full(
      G_PRIORITY_DEFAULT, child,
      [](GPid pid, int status, gpointer data) {
        Exit& result = **static_cast<std::shared_ptr<Exit>*>(data);
        result.done = true;
        result.status = status;
        // The pid handle is closed once its status has been taken.
        g_spawn_close_pid(pid);
      },
      new std::shared_ptr<Exit>(exit), [](gpointer data) { delete static_cast<std::shared_ptr<Exit>*>(data); });
  // Turning the loop is what lets the watch fire. After 20 s the child is left running and nothing
  // is returned.
  if (!spin_until([&] { return exit->done; }, 20s)) return std::nullopt;
  // The value is the raw wait status; callers judge it with g_spawn_check_wait_status.
  return exit->status;
}

std::string path_of(const std::string& url) {
  const std::string rest = url.substr(url.find("://") + 3);
  const std::string path = rest.substr(rest.find('/'));
  return path.substr(0, path.find_first_of("?#"));
}

// Names are compared ASCII case-insensitively, and the first matching header wins.
std::optional<std::string> header(const Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (g_ascii_strcasecmp(key.c_str(), std::string(name).c_str()) == 0) return value;
  }
  return std::nullopt;
}

// The walk is depth-first through sections and submenus. Items without an action attribute are
// skipped, and an unlabelled action is keyed "".
std::map<std::string, std::string> menu_actions(GMenuModel* model) {
  std::map<std::string, std::string> actions;
  for (int index = 0; index < g_menu_model_get_n_items(model); ++index) {
    char* label = nullptr;
    char* action = nullptr;
    g_menu_model_get_item_attribute(model, index, G_MENU_ATTRIBUTE_LABEL, "s", &label);
    if (g_menu_model_get_item_attribute(model, index, G_MENU_ATTRIBUTE_ACTION, "s", &action)) {
      actions[label != nullptr ? label : ""] = action;
    }
    g_free(label);
    g_free(action);
    for (const char* link : {G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU}) {
      if (GMenuModel* inner = g_menu_model_get_item_link(model, index, link)) {
        // merge keeps keys that already exist, so when two items share a label, the one met first
        // in menu order is kept.
        actions.merge(menu_actions(inner));
        g_object_unref(inner);
      }
    }
  }
  return actions;
}

void choose_menu_item(const std::string& label) {
  GApplication* application = g_application_get_default();
  // The bar is read again on every call, so this follows whatever install_menu set last.
  const auto actions = menu_actions(gtk_application_get_menubar(GTK_APPLICATION(application)));
  const auto found = actions.find(label);
  // On failure, ASSERT returns from this void function before any activation.
  ASSERT_NE(found, actions.end()) << label;
  // Menu model action names carry the "app." prefix, but the application's action group wants them
  // bare; substr(4) drops those four characters.
  g_action_group_activate_action(G_ACTION_GROUP(application), found->second.substr(4).c_str(), nullptr);
}

GtkWindow* active_gtk_window() {
  return gtk_application_get_active_window(GTK_APPLICATION(g_application_get_default()));
}

// Each BackendTest gets a fresh window and web view, and TearDown releases both again.
void BackendTest::SetUp() {
  Platform& platform = *session().platform;
  WindowOptions window_options;
  window_options.label = "main";
  window_options.title = "Backend test";
  window_options.content_size = {640, 400};
  window_options.min_content_size = Size{320, 200};
  window_ = platform.create_window(window_options, window_events_);
  replace_web_view(web_view_options());
}

WebViewOptions BackendTest::web_view_options() {
  WebViewOptions options;
  options.label = "main";
  // The two scripts share one array. The first records whether window.ipc exists at that moment,
  // and the second appends to it, so a test can read the order in which they ran.
  options.user_scripts = {
      "window.__scriptOrder = ['first saw ipc: ' + typeof window.ipc];",
      "window.__scriptOrder.push('second');",
  };
  options.schemes.push_back({"tarvelo-test", &serve_page});
  // The second scheme uses the same handler, so the same pages load under a second origin.
  options.schemes.push_back({"tarvelo-other", &serve_page});
  // Each ipc request is recorded before ipc_answer_ answers it, and a test may replace ipc_answer_
  // to answer differently.
  options.schemes.push_back({"ipc", [this](HttpRequest request, SchemeResponder respond) {
                               ipc_requests_.push_back(request);
                               ipc_answer_(std::move(request), std::move(respond));
                             }});
  // Like the ipc handler, this captures this, so these options must not outlive the fixture that
  // made them.
  options.ipc_message_handler = [this](std::string_view text, std::string_view frame_url) {
    messages_.push_back({std::string(text), std::string(frame_url)});
  };
  return options;
}

void BackendTest::replace_web_view(const WebViewOptions& options) {
  // The old view is destroyed before the new one is created, so the window never holds two views
  // at once.
  web_view_.reset();
  web_view_ = session().platform->create_webview(*window_, options, web_view_events_);
}

void BackendTest::TearDown() {
  // The view is released before the window it was created in.
  web_view_.reset();
  window_.reset();
}

bool BackendTest::load_and_wait(const std::string& url, std::size_t count, std::chrono::milliseconds limit) {
  web_view_->load_url(url);
  // count is compared with every message received since SetUp, because messages_ is not cleared
  // between loads.
  return spin_until([&] { return messages_.size() >= count; }, limit);
}

bool BackendTest::said(std::string_view text) const {
  // Only an exact text match counts, and it may come from any frame.
  return std::any_of(messages_.begin(), messages_.end(), [&](const Message& m) { return m.text == text; });
}

GDBusConnection* new_session_bus_connection() {
  char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // This is a new connection, not the shared one. The message-bus flag registers it with the bus
  // under its own unique name, so it can own names of its own. The caller owns the result.
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  return connection;
}

MenuBar test_menu() {
  // Items built here keep the default type and id and are told apart by kind.
  const auto item = [](PredefinedKind kind, std::string text, std::optional<Accelerator> accelerator = {}) {
    MenuItem made;
    made.kind = kind;
    made.text = std::move(text);
    made.accelerator = std::move(accelerator);
    return made;
  };
  const auto separator = [&] { return item(PredefinedKind::Separator, ""); };
  const auto submenu = [](std::string id, std::string text, std::vector<MenuItem> items) {
    MenuItem made;
    made.type = MenuItem::Type::Submenu;
    made.id = std::move(id);
    made.text = std::move(text);
    made.items = std::move(items);
    return made;
  };
  // The flags come in the order key, primary, shift, alt, control, so keys("h", true, false, true)
  // is primary+alt+H for Hide Others.
  const auto keys = [](std::string key, bool primary, bool shift = false, bool alt = false, bool control = false) {
    Accelerator accelerator;
    accelerator.primary = primary;
    accelerator.shift = shift;
    accelerator.alt = alt;
    accelerator.control = control;
    accelerator.key = std::move(key);
    return accelerator;
  };
  const auto primary = [&](std::string key, bool shift = false) { return keys(std::move(key), true, shift); };
  // This is a Copy item that is disabled, for the check that a disabled item's action is disabled.
  MenuItem disabled = item(PredefinedKind::Copy, "Disabled_Item");
  disabled.enabled = false;
  MenuItem about = item(PredefinedKind::About, "About Tarvelo");
  about.about = AboutPanel{};
  about.about->name = "Tarvelo";
  about.about->version = "1.0.0";
  // There are six drop-downs. Help is empty, and the Window and Help menus are named by
  // window_menu_id and help_menu_id.
  return MenuBar{
      .id = "main",
      .submenus =
          {
              submenu("app", "Tarvelo",
                      {about, separator(), item(PredefinedKind::Services, "Services"), separator(),
                       item(PredefinedKind::Hide, "Hide Tarvelo", primary("h")),
                       item(PredefinedKind::HideOthers, "Hide Others", keys("h", true, false, true)),
                       separator(), item(PredefinedKind::Quit, "Quit Tarvelo", primary("q"))}),
              submenu("file", "File", {item(PredefinedKind::CloseWindow, "Close Window", primary("w"))}),
              submenu("edit", "Edit",
                      {item(PredefinedKind::Undo, "Undo", primary("z")),
                       item(PredefinedKind::Redo, "Redo", primary("z", true)), separator(),
                       item(PredefinedKind::Copy, "Copy", primary("c")), disabled}),
              submenu("view", "View",
                      {item(PredefinedKind::Fullscreen, "Toggle Full Screen", keys("f", true, false, false, true))}),
              submenu("__shell_window_menu__", "Window",
                      {item(PredefinedKind::Minimize, "Minimize", primary("m")),
                       item(PredefinedKind::Maximize, "Zoom"), separator(),
                       item(PredefinedKind::ShowAll, "Show All"),
                       item(PredefinedKind::BringAllToFront, "Bring All to Front")}),
              submenu("__shell_help_menu__", "Help", {}),
          },
      .window_menu_id = "__shell_window_menu__",
      .help_menu_id = "__shell_help_menu__",
  };
}

namespace {


struct TestApplication final : ApplicationObserver {
  std::function<void()> on_ready_task;
  // The task is posted rather than run here, so the tests start from the loop after on_ready has
  // returned.
  void on_ready() override { session().platform->post(on_ready_task); }
  void on_opened_urls(const std::vector<std::string>& urls) override { session().opened_urls.push_back(urls); }
  bool on_reopen(bool has_visible_windows) override {
    session().reopen_requests.push_back(has_visible_windows);
    return has_visible_windows;
  }
  // This is counted so that run_backend_tests can check that Quit led to exactly one call.
  void on_will_terminate() override { ++session().will_terminate_calls; }
  void on_menu_item(std::string_view id) override { session().chosen_menu_items.emplace_back(id); }
};

gtk::GtkPlatformOptions launch_options(int argc, char** argv) {
  gtk::GtkPlatformOptions options;
  options.application_id = application_id;
  options.argc = argc;
  options.argv = argv;
  return options;
}

// A fresh self-signed certificate in `directory`; nothing when openssl fails.
std::optional<TestCertificate> make_certificate(const std::string& directory, const std::string& name) {
  TestCertificate made{directory + "/" + name + ".pem", directory + "/" + name + ".key"};
  const bool created = run_tool({OPENSSL, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                 "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                                 "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", made.key, "-out",
                                 made.certificate});
  if (!created) return std::nullopt;
  return made;
}

// A second launch of this program, handing its URL to the first: it must never get as
// far as being ready itself.
int run_second_launch(int argc, char** argv) {
  // The same application id means that, when run starts, this process finds the first instance and
  // hands its command line over.
  auto platform = gtk::make_gtk_platform(launch_options(argc, argv));
  if (!platform) return 2;
  // session() needs a target in this process too, for any observer call that happens before the
  // handover.
  Session second;
  second.platform = platform.get();
  current_session = &second;
  TestApplication application;
  // Reaching on_ready means this process became the primary instance. Exiting with 3 makes the
  // calling test's status check fail.
  application.on_ready_task = [&] { platform->exit(3); };
  return platform->run(application);
}

// Runs this test program again inside a private X server and session bus, so that every
// run sees the same screen (1280x1024) and no other instance of the application, and with
// a home directory of its own, so that the persistent web data (and any download that
// slipped through) land there rather than in the real one. Returns its exit status.
int run_in_virtual_display(int argc, char** argv) {
  char* home = g_dir_make_tmp("tarvelo-home-XXXXXX", nullptr);
  if (home == nullptr) return 1;
  for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
    g_setenv(variable, home, TRUE);
  }
  // This marks the child, so its run_backend_tests runs the tests instead of relaunching once
  // more.
  g_setenv("TARVELO_TEST_IN_VIRTUAL_DISPLAY", "1", TRUE);
  char* self = g_file_read_link("/proc/self/exe", nullptr);
  // The whole wrapped run ends after 120 s, and xvfb-run's -a picks a free display number.
  std::vector<std::string> command = {TIMEOUT_TOOL, "120", XVFB_RUN, "-a", DBUS_RUN_SESSION, "--",
                                      self != nullptr ? self : argv[0]};
  g_free(self);
  // Every remaining argument, gtest flags included, is passed on to the child.
  command.insert(command.end(), argv + 1, argv + argc);
  std::vector<char*> command_argv;
  for (std::string& argument : command) command_argv.push_back(argument.data());
  command_argv.push_back(nullptr);

  int wait_status = -1;
  const bool ran = g_spawn_sync(nullptr, command_argv.data(), nullptr, G_SPAWN_CHILD_INHERITS_STDIN, nullptr,
                                nullptr, nullptr, nullptr, &wait_status, nullptr);
  // The engine's helper processes outlive the test process by a moment and may still write.
  g_usleep(300 * 1000);
  std::error_code ignored;
  // Removal errors are ignored, so a leftover file cannot change the exit status.
  std::filesystem::remove_all(home, ignored);
  g_free(home);
  if (!ran) {
    std::fprintf(stderr, "cannot start a virtual display\n");
    return 1;
  }
  // A run ended by a signal, including one sent at the time limit, counts as failure 1.
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 1;
}

// Listing the tests needs no display, so it skips the relaunch.
bool lists_tests_only(int argc, char** argv) {
  for (int index = 1; index < argc; ++index) {
    if (std::string_view(argv[index]).starts_with("--gtest_list_tests")) return true;
  }
  return false;
}

}  // namespace

int run_backend_tests(int argc, char** argv) {
  // A run with no display of its own relaunches itself inside one first. Only the relaunched
  // child, or a listing, goes on to the code below.
  if (!lists_tests_only(argc, argv) && g_getenv("TARVELO_TEST_IN_VIRTUAL_DISPLAY") == nullptr) {
    return run_in_virtual_display(argc, argv);
  }
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  // The flag is dropped, so run_second_launch sees the program name followed only by the URLs.
  if (argc >= 2 && std::string_view(argv[1]) == second_launch_flag) {
    std::vector<char*> launch_argv = {argv[0]};
    launch_argv.insert(launch_argv.end(), argv + 2, argv + argc);
    launch_argv.push_back(nullptr);
    return run_second_launch(argc - 1, launch_argv.data());
  }

  // In the private home, which goes with everything in it when the run ends.
  const std::string directory = std::string(g_get_home_dir()) + "/certificates";
  // HOME is the private home set before the relaunch, so the certificates are removed with it.
  g_mkdir_with_parents(directory.c_str(), 0700);
  const std::optional<TestCertificate> trusted = make_certificate(directory, "trusted");
  const std::optional<TestCertificate> untrusted = make_certificate(directory, "untrusted");
  if (!trusted || !untrusted) {
    std::fprintf(stderr, "openssl could not make the test certificates\n");
    return 1;
  }

  // GTK sees only the program name, so gtest's arguments stay out of GTK's parsing.
  char* launch_argv[] = {argv[0], nullptr};
  gtk::GtkPlatformOptions options = launch_options(1, launch_argv);
  // Only the trusted certificate is given to the platform. The untrusted one, with the same names
  // and a different key, is kept in Session for the tests.
  options.trusted_certificate = gtk::TrustedCertificate{trusted->certificate, "127.0.0.1"};
  auto platform = gtk::make_gtk_platform(options);
  if (!platform) {
    std::fprintf(stderr, "no display for the GTK backend\n");
    return 1;
  }
  Session running;
  running.trusted = *trusted;
  running.untrusted = *untrusted;
  running.platform = platform.get();
  current_session = &running;

  int test_result = 1;
  TestApplication application;
  application.on_ready_task = [&] {
    test_result = RUN_ALL_TESTS();
    // Quitting through the menu ends platform->run, which also exercises the Quit path.
    choose_menu_item("Quit Tarvelo");
  };
  // The menu is installed before run, so the bar is in place when the tests start.
  platform->install_menu(test_menu());
  const int status = platform->run(application);

  bool quit_ok = true;
  // Quit must make run return 0 after exactly one on_will_terminate call.
  if (status != 0 || running.will_terminate_calls != 1) {
    std::fprintf(stderr, "Quit from the menu: run() returned %d after %d on_will_terminate calls\n", status,
                 running.will_terminate_calls);
    quit_ok = false;
  }
  return test_result == 0 && quit_ok ? 0 : 1;
}

}  // namespace tarvelo::platform::testing

int main(int argc, char** argv) { return tarvelo::platform::testing::run_backend_tests(argc, argv); }
