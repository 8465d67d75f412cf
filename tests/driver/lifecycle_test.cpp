/*
 * Checks, through scripted driver runs, the order of run events that components see, from start-up
 * to each way the program ends: closing the window, Quit, termination signals, a vetoed close and
 * the Close menu item. Each run_driver_script call starts a fresh driver, feeds it the given lines
 * and returns its status and output. recording() adds a Recorder after the application is built,
 * and the Recorder appends to a log the test owns. Other tests read menu ids and window state from
 * "state" lines, and check that the page reloads after a content crash.
 */
#include <gtest/gtest.h>

#include "context/build_settings.h"
#include "driver_harness.h"

namespace tarvelo {
namespace {

using testing::run_driver_script;

// Records the run events that components see, by name.
class Recorder final : public shell::Component {
 public:
  explicit Recorder(std::vector<std::string>& log) : log_(log) {}
  std::string_view name() const override { return "recorder"; }
  std::expected<void, std::string> initialize(shell::ComponentServices&, const boost::json::value*) override { return {}; }
  void on_run_event(shell::RunEvent& event) override {
    // Each if constexpr selects one alternative of the run event variant, so kinds not listed add
    // nothing to the log. Window events are visited again on their inner variant, and the window
    // label is added where the entry names it.
    std::visit(
        [this](auto& e) {
          using T = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<T, shell::Ready>) log_.push_back("ready");
          if constexpr (std::is_same_v<T, shell::ExitRequested>) log_.push_back("exit-requested");
          if constexpr (std::is_same_v<T, shell::Exit>) log_.push_back("exit");
          if constexpr (std::is_same_v<T, shell::Reopen>) log_.push_back("reopen");
          if constexpr (std::is_same_v<T, shell::Opened>) log_.push_back("opened");
          if constexpr (std::is_same_v<T, shell::WindowEvent>) {
            std::visit(
                [&](auto& w) {
                  using W = std::decay_t<decltype(w)>;
                  std::string label = e.label;
                  if constexpr (std::is_same_v<W, shell::WindowCloseRequested>) {
                    log_.push_back("close-requested:" + label);
                    // With prevent_close set, the request's decision is vetoed. The window then
                    // stays open until Quit, a signal or the end of input.
                    if (prevent_close) w.decision->prevent();
                  }
                  if constexpr (std::is_same_v<W, shell::WindowDestroyed>) log_.push_back("destroyed:" + label);
                  if constexpr (std::is_same_v<W, shell::WindowResized>) {
                    // Sizes are logged as whole physical pixels, for example a 1440 × 960 size
                    // logs "resized:1440x960".
                    log_.push_back("resized:" + std::to_string(static_cast<int>(w.physical_size.width)) + "x" +
                                   std::to_string(static_cast<int>(w.physical_size.height)));
                  }
                  if constexpr (std::is_same_v<W, shell::WindowFocused>) {
                    log_.push_back(w.focused ? "focused" : "blurred");
                  }
                  if constexpr (std::is_same_v<W, shell::WindowFileDrag>) log_.push_back("drag");
                },
                e.event);
          }
        },
        event);
  }
  // Set by recording() before the component is added, and read on each close request.
  bool prevent_close = false;

 private:
  std::vector<std::string>& log_;
};

StartOptions recording(std::vector<std::string>& log, bool prevent_close = false) {
  StartOptions options;
  // The lambda keeps a reference to the test's log, so the log must stay alive until
  // run_driver_script returns.
  options.on_built = [&log, prevent_close](shell::Application& app) {
    auto recorder = std::make_unique<Recorder>(log);
    recorder->prevent_close = prevent_close;
    app.add_component(std::move(recorder));
  };
  return options;
}

TEST(Lifecycle, ClosingTheWindowEndsTheProgramWithStatusZero) {
  std::vector<std::string> log;
  auto run = run_driver_script({R"({"op":"close"})", R"({"op":"state"})"}, recording(log));
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.fatal.empty());
  // Start-up logs "focused" and then "ready". Closing the only window then leads to "destroyed",
  // "exit-requested" and "exit", in that order.
  EXPECT_EQ(log, (std::vector<std::string>{"focused", "ready", "close-requested:main", "destroyed:main", "exit-requested",
                                           "exit"}));
  EXPECT_EQ(run.last("exit").at("status").as_int64(), 0);
}

TEST(Lifecycle, QuitEndsAtOnceWithoutCloseOrExitRequested) {
  std::vector<std::string> log;
  auto run = run_driver_script({R"({"op":"quit"})", R"({"op":"close"})"}, recording(log, /*prevent_close=*/true));
  EXPECT_EQ(run.status, 0);
  // The close sent after quit logs no close-requested, so prevent_close has nothing to veto, and
  // there is no exit-requested either.
  EXPECT_EQ(log, (std::vector<std::string>{"focused", "ready", "exit"}));
}

// A termination signal is Quit: no close request to veto, the exit event, status 0.
TEST(Lifecycle, TerminationSignalsEndLikeQuit) {
  for (std::string signal : {"SIGTERM", "SIGINT", "SIGHUP"}) {
    SCOPED_TRACE(signal);
    std::vector<std::string> log;
    auto run = run_driver_script({R"({"op":"signal","signal":")" + signal + R"("})", R"({"op":"close"})"},
                                 recording(log, /*prevent_close=*/true));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"focused", "ready", "exit"}));
  }
  std::vector<std::string> log;
  // SIGKILL is refused with an error line. The run then ends only when the input runs out, still
  // logging "exit".
  auto run = run_driver_script({R"({"op":"signal","signal":"SIGKILL"})", R"({"op":"settle"})"}, recording(log));
  EXPECT_EQ(run.last("error").at("message").as_string(), "unknown signal `SIGKILL`");
  EXPECT_EQ(log, (std::vector<std::string>{"focused", "ready", "exit"}));  // ended by the end of input
}

TEST(Lifecycle, PreventedCloseKeepsTheWindowUntilQuit) {
  std::vector<std::string> log;
  // Both closes are vetoed: each logs close-requested, state still lists one window, and quit ends
  // the run with no "destroyed" or "exit-requested".
  auto run = run_driver_script(
      {R"({"op":"close"})", R"({"op":"close"})", R"({"op":"settle"})", R"({"op":"state"})",
       R"({"op":"quit"})"},
      recording(log, /*prevent_close=*/true));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.last("state").at("windows").as_array().size(), 1u);
  EXPECT_EQ(log, (std::vector<std::string>{"focused", "ready", "close-requested:main", "close-requested:main", "exit"}));
}

TEST(Lifecycle, CloseWindowMenuItemActsLikeTheCloseButton) {
  std::vector<std::string> log;
  // This first run only reads the menu. The first item of the File submenu is taken as the Close
  // item.
  auto menu = run_driver_script({R"({"op":"state"})", R"({"op":"quit"})"});
  std::string close_id;
  for (const auto& submenu : menu.last("state").at("menu").at("items").as_array()) {
    if (submenu.at("text").as_string() == "File") close_id = std::string(submenu.at("items").at(0).at("id").as_string());
  }
  ASSERT_FALSE(close_id.empty());
  auto run = run_driver_script({R"({"op":"menu-action","id":")" + close_id + R"("})"}, recording(log));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"focused", "ready", "close-requested:main", "destroyed:main", "exit-requested",
                                           "exit"}));
}

TEST(Lifecycle, WindowEventsReachComponents) {
  std::vector<std::string> log;
  auto run = run_driver_script({R"({"op":"resize","width":100,"height":100})", R"({"op":"blur"})",
                                R"({"op":"focus"})", R"({"op":"drag","phase":"enter","paths":["/tmp/a"],"x":1,"y":2})",
                                R"({"op":"open-urls","urls":["x:/y"]})", R"({"op":"reopen"})", R"({"op":"quit"})"},
                               recording(log));
  // The content cannot shrink below its minimum of 720 x 480 points (scale factor 2).
  EXPECT_EQ(log, (std::vector<std::string>{"focused", "ready", "resized:1440x960", "blurred", "focused", "drag", "opened",
                                           "reopen", "exit"}));
  // The reopen request is answered on output with true, besides being logged.
  EXPECT_TRUE(run.last("reopen").at("answer").as_bool());
}

TEST(Lifecycle, ContentProcessCrashReloadsThePage) {
  // settle lets the reload after the crash finish before quit, so both load lines are output and
  // can be compared.
  auto run = run_driver_script({R"({"op":"crash"})", R"({"op":"settle"})", R"({"op":"quit"})"});
  auto loads = run.ops("load");
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_EQ(loads[0].at("url"), loads[1].at("url"));
}

TEST(Lifecycle, MenuItemsActOnWindowAndPage) {
  auto state = run_driver_script({R"({"op":"state"})", R"({"op":"quit"})"});
  // Item ids are keyed by "Submenu/Item" text from a first run. The second run can use them only
  // because a new run produces the same ids.
  std::map<std::string, std::string> ids;
  for (const auto& submenu : state.last("state").at("menu").at("items").as_array()) {
    for (const auto& item : submenu.at("items").as_array()) {
      ids[std::string(submenu.at("text").as_string()) + "/" + std::string(item.at("text").as_string())] =
          std::string(item.at("id").as_string());
    }
  }
  auto choose = [&](const std::string& name) { return R"({"op":"menu-action","id":")" + ids.at(name) + R"("})"; };
  // Zoom toggles maximized: the first state sees it on. The second state sees it off after the
  // second Zoom, with full screen turned on.
  auto run = run_driver_script({choose("Edit/Copy"), choose("Edit/Undo"), choose("Window/Zoom"), R"({"op":"state"})",
                                choose("Window/Zoom"), choose("View/Toggle Full Screen"), R"({"op":"state"})",
                                choose("Tarvelo/About Tarvelo"), choose("Window/Minimize"), R"({"op":"state"})",
                                R"({"op":"quit"})"});
  // Edit items do not change window state. Each one produces an "edit" line naming its command, in
  // the order chosen.
  auto edits = run.ops("edit");
  ASSERT_EQ(edits.size(), 2u);
  EXPECT_EQ(edits[0].at("command"), "copy");
  EXPECT_EQ(edits[1].at("command"), "undo");
  auto states = run.ops("state");
  ASSERT_EQ(states.size(), 3u);
  const auto& zoomed = states[0].at("windows").at(0).as_object();
  EXPECT_TRUE(zoomed.at("maximized").as_bool());
  const auto& restored = states[1].at("windows").at(0).as_object();
  EXPECT_FALSE(restored.at("maximized").as_bool());
  EXPECT_TRUE(restored.at("fullscreen").as_bool());
  EXPECT_EQ(run.last("about").at("name"), "Tarvelo");
  EXPECT_EQ(run.last("about").at("version"), "1.0.0");
  // Minimize comes after About, so only the third state shows the window minimized.
  EXPECT_TRUE(states[2].at("windows").at(0).at("minimized").as_bool());
}

}  // namespace
}  // namespace tarvelo
