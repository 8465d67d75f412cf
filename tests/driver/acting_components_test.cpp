// Components that act on windows and the application from their own handlers: none of
// it may deadlock, and run events raised meanwhile arrive afterwards, in order.

#include <gtest/gtest.h>

#include <future>

#include "bridge/command_table.h"
#include "context/build_settings.h"
#include "driver_harness.h"
#include "driver_session.h"
#include "shell/command_family.h"
#include "shell/services.h"

namespace tarvelo {
namespace {

namespace json = boost::json;
using testing::DriverSession;
using testing::run_driver_script;

// Reduces a run event to a short word for the log. Window events are unwrapped a second time,
// focus changes split into focused or blurred, and unmatched alternatives fall back to
// window-event or other.
std::string describe(const shell::RunEvent& event) {
  return std::visit(
      [](const auto& e) -> std::string {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, shell::Ready>) return "ready";
        if constexpr (std::is_same_v<T, shell::ExitRequested>) return "exit-requested";
        if constexpr (std::is_same_v<T, shell::Exit>) return "exit";
        if constexpr (std::is_same_v<T, shell::WindowEvent>) {
          return std::visit(
              [](const auto& w) -> std::string {
                using W = std::decay_t<decltype(w)>;
                if constexpr (std::is_same_v<W, shell::WindowCloseRequested>) return "close-requested";
                if constexpr (std::is_same_v<W, shell::WindowDestroyed>) return "destroyed";
                if constexpr (std::is_same_v<W, shell::WindowFocused>) return w.focused ? "focused" : "blurred";
                if constexpr (std::is_same_v<W, shell::WindowResized>) return "resized";
                if constexpr (std::is_same_v<W, shell::WindowMoved>) return "moved";
                return "window-event";
              },
              e.event);
        }
        return "other";
      },
      event);
}

// Logs every run event, and while one is being delivered notes whether another started.
class Recorder final : public shell::Component {
 public:
  using Reaction = std::function<void(shell::ComponentServices&, const shell::RunEvent&)>;
  // The log and services are held by reference, so both must outlive the recorder; the test's
  // vector and the application's services are the ones passed in.
  Recorder(std::vector<std::string>& log, shell::ComponentServices& services, Reaction react)
      : log_(log), services_(services), react_(std::move(react)) {}

  std::string_view name() const override { return "recorder"; }
  std::expected<void, std::string> initialize(shell::ComponentServices&, const json::value*) override { return {}; }
  void on_run_event(shell::RunEvent& event) override {
    // inside_ is still set only when this delivery began while an earlier one was running its
    // reaction, so NESTED marks re-entrant delivery.
    if (inside_) log_.push_back("NESTED");
    inside_ = true;
    log_.push_back(describe(event));
    // The reaction runs while inside_ is set, so any run event it causes to be delivered
    // synchronously would be logged as NESTED.
    if (react_) react_(services_, event);
    inside_ = false;
  }

 private:
  std::vector<std::string>& log_;
  shell::ComponentServices& services_;
  Reaction react_;
  bool inside_ = false;
};

// Builds start options that add the recorder, and a tray command family when tray is given, once
// the application is built. The log is captured by reference and must outlive the run.
StartOptions with_components(std::vector<std::string>& log, Recorder::Reaction react,
                             std::function<std::vector<bridge::Command>(shell::ComponentServices&)> tray = {}) {
  StartOptions options;
  options.on_built = [&log, react, tray](shell::Application& app) {
    app.add_component(std::make_unique<Recorder>(log, app.services(), react));
    // "tray" is granted to the page and has no component of its own: tests stand in for it.
    if (tray) app.add_component(std::make_unique<shell::CommandFamily>("tray", tray(app.services())));
  };
  return options;
}

TEST(ActingComponents, ClosingTheWindowOnReadyEndsTheProgram) {
  std::vector<std::string> log;
  auto run = run_driver_script({}, with_components(log, [](shell::ComponentServices& services, const shell::RunEvent& e) {
                                 // Closing from inside the Ready handler must not deadlock. The
                                 // expected log shows the close request, destruction and exit
                                 // delivered after ready, each once, with focused arriving before
                                 // ready.
                                 if (std::holds_alternative<shell::Ready>(e)) services.windows.close("main");
                               }));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"focused", "ready", "close-requested", "destroyed", "exit-requested", "exit"}));
}

// Sends a raw scheme request for plugin:tray|new, percent-encoded in the URL, with callback id 1,
// error id 2, the session's invoke key and the production origin, so it passes the header checks.
void send_tray_call(DriverSession& session, int id) {
  session.send(json::object{{"op", "scheme"},
                            {"id", id},
                            {"method", "POST"},
                            {"url", "ipc://localhost/plugin%3Atray%7Cnew"},
                            {"headers", json::array{json::array{"Content-Type", "application/json"},
                                                    json::array{"Shell-Callback", "1"},
                                                    json::array{"Shell-Error", "2"},
                                                    json::array{"Shell-Invoke-Key", session.invoke_key()},
                                                    json::array{"Origin", std::string(context::build_settings::kProductionOrigin)}}},
                            {"body", "{}"}});
}

TEST(ActingComponents, MainThreadCommandMinimisesMaximisesAndClosesTheWindow) {
  std::vector<std::string> log;
  DriverSession session(with_components(log, {}, [&log](shell::ComponentServices& services) {
    return std::vector<bridge::Command>{bridge::command<>(
        "new", bridge::Run::OnMainThread, {}, [&services, &log](bridge::Invocation&) -> bridge::CommandResult {
          log.push_back("command");
          auto* window = services.windows.window("main");
          window->native->minimize();
          window->native->set_maximized(true);
          services.windows.close("main");
          log.push_back("command-done");
          return json::value(window->native->is_maximized());
        })};
  }));
  send_tray_call(session, 1);
  EXPECT_EQ(session.next("response").at("body"), "true");
  EXPECT_EQ(session.finish(), 0);
  // What the command raised arrives after it, in the order it was raised.
  ASSERT_GE(log.size(), 4u);
  // command and command-done are adjacent, so nothing was logged while the command ran.
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 4),
            (std::vector<std::string>{"focused", "ready", "command", "command-done"}));
  std::vector<std::string> after(log.begin() + 4, log.end());
  EXPECT_EQ(std::count(after.begin(), after.end(), "NESTED"), 0);
  // The first event logged after the command is the loss of focus.
  EXPECT_EQ(after.front(), "blurred");
  auto closing = std::find(after.begin(), after.end(), "close-requested");
  ASSERT_NE(closing, after.end());
  EXPECT_EQ(std::vector<std::string>(closing, after.end()),
            (std::vector<std::string>{"close-requested", "destroyed", "exit-requested", "exit"}));
}

TEST(ActingComponents, WorkerAskingTheMainThreadAfterTheLoopEndedHearsThatItHasClosed) {
  std::vector<std::string> log;
  std::promise<void> loop_ending;
  // A shared future is copied into the async command so the worker can block until the Exit event
  // without holding the promise.
  auto ending = loop_ending.get_future().share();
  DriverSession session(with_components(
      log,
      [&loop_ending](shell::ComponentServices&, const shell::RunEvent& e) {
        if (std::holds_alternative<shell::Exit>(e)) loop_ending.set_value();
      },
      [ending](shell::ComponentServices& services) {
        return std::vector<bridge::Command>{bridge::command<>(
            "new", bridge::Run::Async, {}, [&services, ending](bridge::Invocation&) -> bridge::CommandResult {
              // Waiting for Exit makes the main-thread call happen after the loop has ended, which
              // is the case this test covers.
              ending.wait();
              auto title = services.main_thread.call([&services] {
                return services.windows.window("main")->native->title();
              });
              // The failed call's error text becomes the error reply, which reaches the page as a
              // JSON string in the response body.
              if (!title) return std::unexpected(json::value(title.error()));
              return json::value(*title);
            })};
      }));
  send_tray_call(session, 1);
  // Quit follows the call so the loop ends while the worker is still blocked.
  session.send(R"({"op":"quit"})");
  auto response = session.next("response");
  EXPECT_EQ(response.at("body"), "\"the event loop has been closed\"");
  EXPECT_EQ(session.finish(), 0);
}

}  // namespace
}  // namespace tarvelo
