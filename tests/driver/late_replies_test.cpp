// Replies that come late: after the page's content process ended and a new document took
// its place, after the window closed, after the loop ended. None may reach another
// document, crash the program or stay behind (the sanitizer build sees leaks).

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

#include "bridge/command_table.h"
#include "bridge/invoke.h"
#include "context/build_settings.h"
#include "driver_session.h"
#include "shell/application.h"
#include "shell/component.h"

namespace tarvelo {
namespace {

namespace json = boost::json;
using testing::DriverSession;

const std::string kOrigin(context::build_settings::kProductionOrigin);
const std::string kDocument = "00112233445566778899aabbccddeeff";

// Opens once; the worker commands wait for it.
struct Gate {
  std::promise<void> promise;
  std::shared_future<void> opened = promise.get_future().share();
  std::once_flag once;
  void open() {
    std::call_once(once, [this] { promise.set_value(); });
  }
};

// Stands in for "tray" (granted to the page, no component of its own): "new" keeps a
// worker until the gate opens, then answers. With `open_on_exit` the gate opens when the
// program raises its exit event, after the loop has ended.
class SlowWorker final : public shell::Component {
 public:
  SlowWorker(std::shared_ptr<Gate> gate, bool open_on_exit, std::atomic<int>& answered)
      : gate_(std::move(gate)), open_on_exit_(open_on_exit) {
    commands_.push_back(bridge::command<>("new", bridge::Run::Async, {},
                                          [gate = gate_, &answered](bridge::Invocation&) -> bridge::CommandResult {
                                            gate->opened.wait();
                                            ++answered;
                                            return json::value("late");
                                          }));
  }
  std::string_view name() const override { return "tray"; }
  std::expected<void, std::string> initialize(shell::ComponentServices&, const json::value*) override { return {}; }
  bool handle_command(bridge::Invocation& call) override { return bridge::run_command(commands_, call); }
  void on_run_event(shell::RunEvent& event) override {
    if (open_on_exit_ && std::holds_alternative<shell::Exit>(event)) gate_->open();
  }

 private:
  std::shared_ptr<Gate> gate_;
  bool open_on_exit_;
  std::vector<bridge::Command> commands_;
};

struct Fixture {
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  std::atomic<int> answered{0};

  StartOptions options(bool open_on_exit) {
    StartOptions start;
    start.on_built = [this, open_on_exit](shell::Application& app) {
      app.add_component(std::make_unique<SlowWorker>(gate, open_on_exit, answered));
    };
    return start;
  }
};

enum class Transport { Fetch, Message };

// Calls "plugin:tray|new" from document kDocument; success id 11, error id 12.
void call_slow_command(DriverSession& session, Transport transport) {
  if (transport == Transport::Fetch) {
    session.send(json::object{{"op", "scheme"},
                              {"id", 1},
                              {"url", "ipc://localhost/plugin%3Atray%7Cnew"},
                              {"headers", json::array{json::array{"Content-Type", "application/json"},
                                                      json::array{"Shell-Callback", "11"},
                                                      json::array{"Shell-Error", "12"},
                                                      json::array{"Shell-Invoke-Key", session.invoke_key()},
                                                      json::array{"Origin", kOrigin},
                                                      json::array{"Shell-Document", kDocument}}},
                              {"body", "{}"}});
  } else {
    session.send(json::object{
        {"op", "message"},
        {"frame", kOrigin + "/"},
        {"text", R"({"cmd":"plugin:tray|new","callback":11,"error":12,"payload":{},"__SHELL_INVOKE_KEY__":")" +
                     session.invoke_key() + R"(","__SHELL_DOCUMENT__":")" + kDocument + R"("})"}});
  }
}

// The replies to the slow call among `lines`: responses to its request and scripts that
// name its callbacks.
std::vector<json::object> replies_among(const std::vector<json::object>& lines) {
  std::vector<json::object> out;
  for (const auto& line : lines) {
    if (line.at("op") == "response" && line.at("id") == 1) out.push_back(line);
    if (line.at("op") == "eval") {
      std::string_view script = line.at("script").as_string();
      if (script.find("runCallback(11") != std::string_view::npos ||
          script.find("runCallback(12") != std::string_view::npos) {
        out.push_back(line);
      }
    }
  }
  return out;
}

// Ends the input, waits for the end and returns every line the run wrote.
std::vector<json::object> finish_and_collect(DriverSession& session, int& status) {
  status = session.finish();
  session.next("exit");
  return session.skipped;
}

const char* name_of(Transport transport) { return transport == Transport::Fetch ? "fetch" : "message"; }

TEST(LateReplies, ReplyForADocumentWhoseContentProcessEndedReachesNoOtherDocument) {
  for (Transport transport : {Transport::Fetch, Transport::Message}) {
    SCOPED_TRACE(name_of(transport));
    Fixture fixture;
    DriverSession session(fixture.options(/*open_on_exit=*/false));
    session.next("load");  // the first document
    call_slow_command(session, transport);
    session.send(R"({"op":"crash"})");
    session.next("load");  // the reloaded one: the call's document is gone
    fixture.gate->open();
    auto lines = session.settle();
    EXPECT_EQ(fixture.answered.load(), 1);
    auto replies = replies_among(lines);
    if (transport == Transport::Fetch) {
      // The request belonged to the ended process: its answer has nowhere to go.
      EXPECT_TRUE(replies.empty()) << json::serialize(replies.front());
    } else {
      // The script is handed to the web view, where only the calling document runs it.
      ASSERT_EQ(replies.size(), 1u);
      EXPECT_EQ(replies[0].at("script").as_string(),
                "if (window.__SHELL_DOCUMENT__ === \"" + kDocument +
                    "\") { window.__SHELL_INTERNALS__.runCallback(11, \"late\") }");
    }
    session.send(R"({"op":"state"})");
    EXPECT_EQ(session.next("state").at("calls_in_flight"), 0);
    EXPECT_EQ(session.finish(), 0);
  }
}

// Opens a second window, "second", once the program is ready, so that closing "main"
// does not end the program.
class SecondWindow final : public shell::Component {
 public:
  explicit SecondWindow(shell::Application& app) : app_(app) {}
  std::string_view name() const override { return "second-window"; }
  std::expected<void, std::string> initialize(shell::ComponentServices&, const json::value*) override { return {}; }
  void on_run_event(shell::RunEvent& event) override {
    if (!std::holds_alternative<shell::Ready>(event)) return;
    context::WindowEntry entry = app_.context().config.app.windows.at(0);
    entry.label = "second";
    ASSERT_TRUE(app_.create_window(entry).has_value());
  }

 private:
  shell::Application& app_;
};

bool has_webview(DriverSession& session, std::string_view label) {
  session.send(R"({"op":"state"})");
  auto state = session.next("state");
  if (!state.contains("webviews")) {
    ADD_FAILURE() << json::serialize(state);
    return false;
  }
  for (const auto& webview : state.at("webviews").as_array()) {
    if (webview.at("label").as_string() == label) return true;
  }
  return false;
}

TEST(LateReplies, ReplyAfterItsWindowClosedReachesNoOtherPage) {
  for (Transport transport : {Transport::Fetch, Transport::Message}) {
    SCOPED_TRACE(name_of(transport));
    Fixture fixture;
    StartOptions options = fixture.options(/*open_on_exit=*/false);
    options.on_built = [&fixture, built = options.on_built](shell::Application& app) {
      built(app);
      app.add_component(std::make_unique<SecondWindow>(app));
    };
    DriverSession session(std::move(options));
    // Whatever happens, the worker is let go before the session ends.
    std::shared_ptr<void> release(nullptr, [&fixture](void*) { fixture.gate->open(); });
    call_slow_command(session, transport);
    session.send(json::object{{"op", "close"}, {"window", "main"}});
    // Each look is a round trip through the loop; the web view goes within a few.
    bool gone = false;
    for (int look = 0; look < 100 && !gone; ++look) gone = !has_webview(session, "main");
    ASSERT_TRUE(gone) << "the closed window's web view is still listed";
    ASSERT_TRUE(has_webview(session, "second"));
    fixture.gate->open();
    auto lines = session.settle();
    EXPECT_EQ(fixture.answered.load(), 1);
    auto replies = replies_among(lines);
    EXPECT_TRUE(replies.empty()) << json::serialize(replies.front());
    session.send(R"({"op":"state"})");
    EXPECT_EQ(session.next("state").at("calls_in_flight"), 0);
    session.send(json::object{{"op", "close"}, {"window", "second"}});
    EXPECT_EQ(session.finish(), 0);
  }
}

TEST(LateReplies, WindowClosedOrLoopEndedWhileAWorkerCommandRuns) {
  // The program's only window closes, or Quit ends the loop, while a worker command runs;
  // the worker answers only once the program has raised its exit event. The program waits
  // for it and ends normally. No script reaches a page: after "close" the web view is gone,
  // and at Quit the loop ends right after the exit event, before a posted script can run.
  // (At Quit the fetch answer may still go to the request that asked, in the window that
  // is still open.)
  for (bool quit : {false, true}) {
    for (Transport transport : {Transport::Fetch, Transport::Message}) {
      SCOPED_TRACE(std::string(quit ? "quit " : "close ") + name_of(transport));
      Fixture fixture;
      DriverSession session(fixture.options(/*open_on_exit=*/true));
      call_slow_command(session, transport);
      session.send(quit ? R"({"op":"quit"})" : R"({"op":"close"})");
      int status = -1;
      auto lines = finish_and_collect(session, status);
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(session.fatal.empty());
      // The program waited for the worker before it ended.
      EXPECT_EQ(fixture.answered.load(), 1);
      for (const auto& reply : replies_among(lines)) EXPECT_EQ(reply.at("op"), "response");
      EXPECT_EQ(bridge::calls_in_flight(), 0u);
    }
  }
}

TEST(LateReplies, CallsDroppedOrRefusedLeaveNothingInFlight) {
  // Every way a call can end without a command answering it: a wrong key (dropped), a
  // refusal, an unknown plugin, an unreadable request and an unreadable message.
  DriverSession session;
  const std::string key = session.invoke_key();
  auto scheme = [&](const std::string& path, const std::string& call_key, const std::string& body) {
    session.send(json::object{{"op", "scheme"},
                              {"id", 7},
                              {"url", "ipc://localhost/" + path},
                              {"headers", json::array{json::array{"Content-Type", "application/json"},
                                                      json::array{"Shell-Callback", "1"},
                                                      json::array{"Shell-Error", "2"},
                                                      json::array{"Shell-Invoke-Key", call_key},
                                                      json::array{"Origin", kOrigin}}},
                              {"body", body}});
  };
  scheme("plugin%3Aapp%7Cversion", std::string(20, 'x'), "{}");
  scheme("plugin%3Awindow%7Cclose", key, "{}");
  scheme("plugin%3Atray%7Cnew", key, "{}");
  scheme("plugin%3Aapp%7Cversion", key, "{");
  session.send(json::object{{"op", "message"}, {"frame", kOrigin + "/"}, {"text", "{\"cmd\":1}"}});
  session.settle();
  session.send(R"({"op":"state"})");
  EXPECT_EQ(session.next("state").at("calls_in_flight"), 0);
  EXPECT_EQ(session.finish(), 0);
}

}  // namespace
}  // namespace tarvelo
