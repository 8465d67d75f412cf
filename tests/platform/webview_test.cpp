// Web views of the GTK backend: scripts, schemes, messages, policies, drags and TLS.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "backend_harness.h"

namespace tarvelo::platform::testing {
namespace {

namespace json = boost::json;
using namespace std::string_literals;

// scripts.html reports everything in one JSON message, built from what the top frame and its two
// frames observed.
TEST_F(BackendTest, UserScriptsRunFirstInTheTopFrameOnly) {
  ASSERT_TRUE(load_and_wait("tarvelo-test://app/scripts.html"));
  // A second message would mean some frame reached the message handler.
  ASSERT_EQ(messages_.size(), 1u) << "no frame may reach the handler";
  const json::object report = parse(messages_[0].text);

  const json::object& top = report.at("top").as_object();
  // The backend's window.ipc exists before the application's scripts, which run in order.
  EXPECT_EQ(top.at("order"), json::parse(R"(["first saw ipc: object", "second"])"));
  // window.ipc exposes only postMessage. It is frozen, and the property holding it can be neither
  // reassigned nor redefined, so page code cannot replace it.
  EXPECT_EQ(top.at("members"), json::parse(R"(["postMessage"])"));
  EXPECT_EQ(top.at("frozen"), true);
  EXPECT_EQ(top.at("writable"), false);
  EXPECT_EQ(top.at("configurable"), false);
  EXPECT_EQ(top.at("survivedTampering"), true);
  // The engine's message handler is not visible from the page's own script world.
  EXPECT_EQ(top.at("handlerInPageWorld"), "undefined");

  // Neither the same-origin nor the cross-origin frame gets window.ipc or runs the user scripts
  // ("order" is null).
  for (const char* name : {"sameOrigin", "crossOrigin"}) {
    SCOPED_TRACE(name);
    const json::object& frame = report.at("frames").at(name).as_object();
    EXPECT_EQ(frame.at("ipcType"), "undefined");
    EXPECT_EQ(frame.at("order"), nullptr);
    EXPECT_EQ(frame.at("handler"), "undefined");
  }
  const json::object& cross = report.at("frames").at("crossOrigin").as_object();
  // The cross-origin frame can reach neither the parent's ipc object nor its events.
  EXPECT_EQ(cross.at("parentIpc"), "unreachable");
  EXPECT_EQ(cross.at("parentEvent"), "unreachable");
}

TEST_F(BackendTest, FetchToASchemeReachesTheHandlerWithExactBytesAndOrigin) {
  // Answered from another thread, twice: the second answer must be ignored.
  std::vector<std::thread> answerers;
  // Each request is answered from a new thread, and each responder is called twice. The threads
  // are kept so they can be joined.
  ipc_answer_ = [&answerers](HttpRequest, SchemeResponder respond) {
    answerers.emplace_back([respond = std::move(respond)] {
      const HttpResponse answer{.status = 200,
                                .headers = {{"Content-Type", "text/plain"},
                                            {"Access-Control-Allow-Origin", "*"},
                                            {"Access-Control-Expose-Headers", "X-Answer"},
                                            {"X-Answer", "42"}},
                                .body = std::string("pong\0!", 6)};
      respond(answer);
      // This second call must have no effect; the page's reply below shows status 200 and the
      // first body.
      respond(HttpResponse{.status = 500, .headers = {}, .body = "second answer"});
    });
  };
  const bool answered = load_and_wait("tarvelo-test://app/fetch.html");
  // The threads are joined before any assertion, so none outlives the test if an assertion fails.
  for (auto& thread : answerers) thread.join();
  ASSERT_TRUE(answered);

  ASSERT_EQ(ipc_requests_.size(), 1u);
  const HttpRequest& request = ipc_requests_[0];
  EXPECT_EQ(request.method, "POST");
  // The path is percent-encoded: ":" becomes %3A and "|" becomes %7C.
  EXPECT_EQ(request.url, "ipc://localhost/plugin%3Aecho%7Crun");
  EXPECT_EQ(header(request.headers, "Origin"), "tarvelo-test://app");
  EXPECT_EQ(header(request.headers, "X-Probe"), "yes");
  // The body must match this 1031-byte pattern, with byte i = (i * 37 + 11) & 0xff. For example, i
  // = 7 gives 270 & 0xff = 14.
  std::string expected(1031, '\0');
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<char>((i * 37 + 11) & 0xff);
  EXPECT_EQ(request.body, expected);

  const json::object reply = parse(messages_.at(0).text);
  EXPECT_EQ(reply.at("status"), 200);
  EXPECT_EQ(reply.at("answer"), "42");
  // Compares against a length-6 view, so the NUL inside the body is checked too.
  EXPECT_EQ(reply.at("body").as_string(), std::string_view("pong\0!", 6));
}

TEST_F(BackendTest, LateAnswersAreDroppedSafely) {
  std::vector<SchemeResponder> held;
  // Requests are never answered here; their responders are only held for later.
  ipc_answer_ = [&held](HttpRequest, SchemeResponder respond) { held.push_back(std::move(respond)); };
  const HttpResponse answer{.status = 200, .headers = {{"Access-Control-Allow-Origin", "*"}}, .body = "late"};

  // The page that asked has gone: the engine cancelled the request.
  web_view_->load_url("tarvelo-test://app/fetch.html");
  ASSERT_TRUE(spin_until([&] { return held.size() == 1; }));
  // Navigating away makes the engine cancel the pending fetch, and only afterwards is the held
  // responder called.
  web_view_->load_url("tarvelo-test://app/plain.html");
  ASSERT_TRUE(spin_until([&] { return said("plain page loaded"); }));
  held[0](answer);
  // Gives the loop time to run any work that answering a cancelled request has queued.
  spin_for(100ms);
  // The view still works.
  messages_.clear();
  // Reloading and hearing the plain page again shows the view still works after the late answer.
  web_view_->reload();
  ASSERT_TRUE(spin_until([&] { return said("plain page loaded"); }));

  // The web view itself has gone; the answer comes from another thread.
  web_view_->load_url("tarvelo-test://app/fetch.html");
  ASSERT_TRUE(spin_until([&] { return held.size() == 2; }));
  // Destroys the web view while a responder for one of its requests is still held; the answer then
  // comes from another thread.
  web_view_.reset();
  std::thread([&] { held[1](answer); }).join();
  spin_for(100ms);
  // Dropping the responders releases the last references to the requests, and the spin that
  // follows lets any resulting cleanup run.
  held.clear();  // the last references to the requests go here
  spin_for(100ms);
}

TEST_F(BackendTest, PostedMessageArrivesWithTheTopFrameUrlAndNonStringsAreIgnored) {
  const std::string url = "tarvelo-test://app/message.html?from=test";
  // The 2 is the number of messages to wait for.
  ASSERT_TRUE(load_and_wait(url, 2));
  spin_for(200ms);  // room for anything posted after the expected messages
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0].text, "hello from the top frame");
  EXPECT_EQ(messages_[0].frame_url, url);
  // The s suffix keeps the embedded NUL in the expected string.
  EXPECT_EQ(messages_[1].text, "nul \0 inside, h\xc3\xa9llo \xe2\x9c\x93"s) << "every character, as UTF-8";
  EXPECT_EQ(web_view_->url(), url);
}

// With JavaScript off, the page's own script stays silent while the injected user script still
// runs and reports navigator.userAgent.
TEST_F(BackendTest, WithoutJavaScriptOnlyTheInjectedScriptsRunAndTheUserAgentIsTheGivenOne) {
  WebViewOptions options = web_view_options();
  options.javascript_enabled = false;
  options.user_agent = "TarveloTest/1.0";
  options.user_scripts.push_back(
      "addEventListener('DOMContentLoaded', () => window.ipc.postMessage('injected: ' + navigator.userAgent));");
  replace_web_view(options);
  ASSERT_TRUE(load_and_wait("tarvelo-test://app/plain.html"));
  // Leaves time for any message from the page's own script to arrive.
  spin_for(300ms);
  // plain.html's own script would have said "plain page loaded".
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "injected: TarveloTest/1.0");
}

// popup.html reports whether window.open returned null. No second toplevel window may appear, and
// the view must stay on the same URL.
TEST_F(BackendTest, NoPageOpensASecondWindow) {
  ASSERT_TRUE(load_and_wait("tarvelo-test://app/popup.html"));
  spin_for(300ms);
  ASSERT_EQ(messages_.size(), 1u) << messages_.back().text;
  EXPECT_EQ(parse(messages_[0].text).at("openReturnedNull"), true);
  GList* toplevels = gtk_window_list_toplevels();
  EXPECT_EQ(g_list_length(toplevels), 1u);
  g_list_free(toplevels);
  EXPECT_EQ(web_view_->url(), "tarvelo-test://app/popup.html");
}

TEST_F(BackendTest, BodiesTheEngineHoldsElsewhereAreRefusedWithoutCrashing) {
  // The page runs many requests in turn, hence the longer timeout of 60s.
  ASSERT_TRUE(load_and_wait("tarvelo-test://app/blob_bodies.html", 1, 60s));
  const json::object results = parse(messages_.at(0).text);
  for (const char* refused : {"blob", "typedBlob", "file", "formData", "request", "slicedBlob", "frame", "worker"}) {
    EXPECT_EQ(results.at(refused), "refused") << refused;
  }
  // However these end, their bodies must never reach the handler.
  std::map<std::string, std::string> received;
  // Requests are keyed by URL path; a later request to the same path replaces the earlier body.
  for (const HttpRequest& request : ipc_requests_) received[path_of(request.url)] = request.body;
  for (const char* path : {"/blob", "/typed-blob", "/file", "/form-data", "/request", "/sliced-blob", "/beacon",
                           "/form-submit", "/frame", "/worker"}) {
    EXPECT_FALSE(received.contains(path)) << path;
  }
  // The engine itself sends an XMLHttpRequest to a custom scheme without its Blob body.
  EXPECT_EQ(received["/xhr"], "");
  // Ordinary bodies still arrive byte for byte, and the page reads the answers.
  EXPECT_EQ(received["/array-buffer"], std::string("\x00\x01\x02\xfd\xfe\xff", 6));
  // Bodies with bytes of 0x80 and above arrive unchanged.
  EXPECT_EQ(received["/view"], std::string("\x00\x80\xff", 3));
  EXPECT_EQ(received["/text"], "h\xc3\xa9llo");
  for (const char* answered : {"arrayBuffer", "view", "text"}) {
    EXPECT_EQ(results.at(answered), "answered 200") << answered;
  }
}

// The observer refuses the one URL set here; all other navigations proceed.
TEST_F(BackendTest, NavigationsAskTheObserverWhichMayRefuse) {
  web_view_events_.refused_url = "tarvelo-test://app/plain.html?refused";
  ASSERT_TRUE(load_and_wait("tarvelo-test://app/navigate.html"));
  ASSERT_TRUE(spin_until([&] { return web_view_events_.navigations.size() == 2; }, 5s));
  spin_for(300ms);
  EXPECT_EQ(web_view_events_.navigations,
            (std::vector<std::string>{"tarvelo-test://app/navigate.html", "tarvelo-test://app/plain.html?refused"}));
  // Only navigate.html posted a message, since the refused page never loaded.
  EXPECT_EQ(messages_.size(), 1u) << "the refused page never loaded";
  EXPECT_EQ(web_view_->url(), "tarvelo-test://app/navigate.html");
}

// Whether a file of this name exists anywhere under `directory`.
bool file_exists_under(const std::filesystem::path& directory, const std::string& name) {
  // The error_code overloads keep an unreadable directory from throwing.
  std::error_code error;
  for (auto entry = std::filesystem::recursive_directory_iterator(directory, error);
       entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
    // Matches by prefix, so a file named "tarvelo-download (1).txt" also counts.
    if (entry->path().filename().string().starts_with(name)) return true;
  }
  return false;
}

// Ending the content process must be reported exactly once, and a reload must bring back the
// page's message, making two in all.
TEST_F(BackendTest, EndedContentProcessIsReportedAndReloadBringsThePageBack) {
  ASSERT_TRUE(load_and_wait("tarvelo-test://app/plain.html"));
  GtkWidget* picked = gtk_widget_pick(GTK_WIDGET(active_gtk_window()), 320, 200, GTK_PICK_DEFAULT);
  ASSERT_TRUE(picked != nullptr && WEBKIT_IS_WEB_VIEW(picked));
  webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(picked));
  ASSERT_TRUE(spin_until([&] { return web_view_events_.terminations == 1; }, 5s));
  web_view_->reload();
  EXPECT_TRUE(spin_until([&] { return messages_.size() == 2; }, 10s));
}

// A small window at the screen's top-left that drags `path` as a file list.
struct FileDragSource {
  // The window is created in the constructor and destroyed in the destructor.
  GtkWidget* window = nullptr;

  explicit FileDragSource(const std::string& path) {
    window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), "Drag source");
    gtk_window_set_default_size(GTK_WINDOW(window), 120, 80);
    GtkWidget* label = gtk_label_new("file");
    gtk_window_set_child(GTK_WINDOW(window), label);
    GtkDragSource* source = gtk_drag_source_new();
    gtk_drag_source_set_actions(source, GDK_ACTION_COPY);
    GFile* file = g_file_new_for_path(path.c_str());
    GdkFileList* files = gdk_file_list_new_from_array(&file, 1);
    GdkContentProvider* content = gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, files);
    gtk_drag_source_set_content(source, content);
    g_object_unref(content);
    g_boxed_free(GDK_TYPE_FILE_LIST, files);
    g_object_unref(file);
    // The drag starts from the label, which fills the window.
    gtk_widget_add_controller(label, GTK_EVENT_CONTROLLER(source));
    gtk_window_present(GTK_WINDOW(window));
  }
  ~FileDragSource() { gtk_window_destroy(GTK_WINDOW(window)); }
};

// Moves the pointer in small steps, letting the loop see each one.
void drag_pointer(Point from, Point to, int steps) {
  // Steps start at 1, so the last step lands exactly on `to`. For example, moving x from 60 to 260
  // in 20 steps goes 70, 80, … up to 260.
  for (int step = 1; step <= steps; ++step) {
    const int x = static_cast<int>(from.x + (to.x - from.x) * step / steps);
    const int y = static_cast<int>(from.y + (to.y - from.y) * step / steps);
    // xdotool moves the pointer to absolute screen coordinates.
    run_tool({XDOTOOL, "mousemove", std::to_string(x), std::to_string(y)});
    spin_for(30ms);
  }
}

TEST_F(BackendTest, FileDragsGoToTheObserverAndNeverToThePage) {
  ASSERT_TRUE(load_and_wait("tarvelo-test://app/drop.html"));
  const std::string path = "/tmp/tarvelo drag test.txt";
  FileDragSource source(path);
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(source.window); }, 5s));
  // Moves the source window to the screen's corner, so that (60, 40) falls on its label.
  ASSERT_TRUE(run_tool({XDOTOOL, "search", "--name", "^Drag source$", "windowmove", "0", "0"}));
  spin_for(200ms);

  const Rect content = window_->content_frame();
  // The target lies 200 and 150 pixels inside the content area, in screen coordinates.
  const Point target{content.origin.x + 200, content.origin.y + 150};
  run_tool({XDOTOOL, "mousemove", "60", "40"});
  spin_for(100ms);
  run_tool({XDOTOOL, "mousedown", "1"});
  spin_for(100ms);
  drag_pointer({60, 40}, target, 20);
  // The final short move ends 10 and 5 pixels further on. The drop therefore reports (210, 155),
  // measured from the content's origin.
  drag_pointer(target, {target.x + 10, target.y + 5}, 5);
  run_tool({XDOTOOL, "mouseup", "1"});
  ASSERT_TRUE(spin_until([&] {
    const auto& drags = web_view_events_.drags;
    return !drags.empty() && drags.back().phase == DragPhase::Drop;
  }, 5s)) << web_view_events_.drags.size() << " drag events";
  spin_for(200ms);

  const std::vector<DragEvent>& drags = web_view_events_.drags;
  ASSERT_GE(drags.size(), 3u);
  EXPECT_EQ(drags.front().phase, DragPhase::Enter);
  EXPECT_EQ(drags.front().paths, std::vector<std::string>{path});
  EXPECT_EQ(drags.back().phase, DragPhase::Drop) << "a drop ends the drag without a Leave";
  EXPECT_EQ(drags.back().paths, std::vector<std::string>{path});
  EXPECT_EQ(drags.back().position, (Point{210, 155}));
  // Every event between the first and the last is Over, carries no paths, and lies within the
  // view's bounds.
  for (std::size_t index = 1; index + 1 < drags.size(); ++index) {
    EXPECT_EQ(drags[index].phase, DragPhase::Over);
    EXPECT_TRUE(drags[index].paths.empty());
    EXPECT_TRUE(web_view_->bounds().contains(drags[index].position));
  }

  // The web view takes pointer input again.
  GtkWidget* picked = gtk_widget_pick(GTK_WIDGET(active_gtk_window()), 320, 200, GTK_PICK_DEFAULT);
  ASSERT_NE(picked, nullptr);
  EXPECT_STREQ(G_OBJECT_TYPE_NAME(picked), "WebKitWebView");

  // The page records in __dragEvents every drag event it sees; that list must stay empty.
  web_view_->evaluate_script("window.ipc.postMessage(JSON.stringify(window.__dragEvents))");
  ASSERT_TRUE(spin_until([&] { return messages_.size() == 2; }, 5s));
  EXPECT_EQ(messages_[1].text, "[]") << "the page never hears of the drag";
}

// A TLS server on the loopback interface (openssl s_server), running for the life of
// the object.
class TlsServer {
 public:
  // Without `files`, every request gets a status page; with it, the files in it.
  explicit TlsServer(const TestCertificate& certificate, const char* files = nullptr) {
    // The port is found free first and then handed to the server.
    port_ = free_port();
    const std::string accept = "127.0.0.1:" + std::to_string(port_);
    // With -WWW, s_server serves files from its working directory, which is `files`. With -www, it
    // answers every request with its status page.
    std::vector<std::string> command = {OPENSSL, "s_server", "-quiet", files ? "-WWW" : "-www", "-accept", accept,
                                        "-cert", certificate.certificate, "-key", certificate.key};
    std::vector<char*> argv;
    // argv points into the strings of `command`, which must stay alive until the spawn has been
    // made.
    for (std::string& argument : command) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // G_SPAWN_DO_NOT_REAP_CHILD leaves the child to be reaped by waitpid in the destructor.
    g_spawn_async(files, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid_, nullptr);
  }
  ~TlsServer() {
    // pid_ is still 0 when the spawn did not start a process, so there is nothing to stop.
    if (pid_ == 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  int port() const { return port_; }
  // Waits until the server accepts connections.
  bool ready() const {
    // Connects again and again, for up to 10 s, until a connection succeeds.
    return spin_until([&] {
      GSocketClient* client = g_socket_client_new();
      GSocketConnection* connection = g_socket_client_connect_to_host(client, "127.0.0.1", port_, nullptr, nullptr);
      if (connection != nullptr) g_object_unref(connection);
      g_object_unref(client);
      return connection != nullptr;
    }, 10s);
  }

 private:
  static int free_port() {
    GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* any_port = g_inet_socket_address_new(loopback, 0);
    // Binding to port 0 lets the system choose a free port, which is then read back.
    g_socket_bind(socket, any_port, TRUE, nullptr);
    GSocketAddress* bound = g_socket_get_local_address(socket, nullptr);
    const int port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_object_unref(bound);
    g_object_unref(any_port);
    g_object_unref(loopback);
    g_object_unref(socket);
    return port;
  }

  GPid pid_ = 0;
  int port_ = 0;
};

TEST_F(BackendTest, OnlyTheTrustedCertificateIsTrustedAndOnlyForItsHost) {
  struct Case {
    const char* name;
    const TestCertificate* certificate;
    const char* host;
    bool loads;
  };
  // The trusted certificate loads only for the host it names; the same server reached as
  // "localhost" must fail, like one with another self-signed certificate.
  const Case cases[] = {
      {"trusted certificate, its host", &session().trusted, "127.0.0.1", true},
      {"another self-signed certificate", &session().untrusted, "127.0.0.1", false},
      {"trusted certificate, another name of the host", &session().trusted, "localhost", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TlsServer server(*c.certificate);
    ASSERT_TRUE(server.ready());
    // A known page first, so nothing of the previous case is still on screen.
    messages_.clear();
    // Loading the plain page and clearing its message means that only a message from the page
    // under test can count below.
    ASSERT_TRUE(load_and_wait("tarvelo-test://app/plain.html"));
    messages_.clear();
    const std::string url = "https://" + std::string(c.host) + ":" + std::to_string(server.port()) + "/";
    web_view_->load_url(url);
    // Asks the page what it shows until a finished document answers: the server's
    // status page at the URL, or the engine's error page.
    std::string shown;
    ASSERT_TRUE(spin_until([&] {
      // Posts the document's text only once it sits at the requested URL or at about:blank, is
      // complete and has text. The `?.` keeps the script quiet where window.ipc is absent.
      web_view_->evaluate_script("(location.href === '" + url + "' || location.href === 'about:blank') && "
                                 "document.readyState === 'complete' && "
                                 "document.documentElement.textContent.trim() && "
                                 "window.ipc?.postMessage(document.documentElement.textContent)");
      spin_for(100ms);
      if (messages_.empty()) return false;
      shown = messages_.back().text;
      return true;
    }, 15s));
    // Only s_server's status page contains "s_server", so its presence tells a loaded page from an
    // error page.
    EXPECT_EQ(shown.find("s_server") != std::string::npos, c.loads) << shown.substr(0, 200);
  }
}

TEST_F(BackendTest, NothingIsEverDownloaded) {
  // Downloads need a network scheme; the trusted test certificate makes one.
  TlsServer server(session().trusted, pages_dir);
  ASSERT_TRUE(server.ready());
  ASSERT_TRUE(load_and_wait("https://127.0.0.1:" + std::to_string(server.port()) + "/download_link.html"));
  // Leaves time for any download to start and write its file.
  spin_for(1500ms);
  // The test process runs with a home directory of its own (see backend_harness.cpp).
  EXPECT_FALSE(file_exists_under(g_get_home_dir(), "tarvelo-download"));
}

}  // namespace
}  // namespace tarvelo::platform::testing
