// The window and web-view families from the page's side, on the headless screen: one
// display of 1512 x 982 points at scale factor 2, so every reply is in pixels twice the
// points.
#include <gtest/gtest.h>

#include "bridge/invoke.h"
#include "context/build_settings.h"
#include "driver_session.h"
#include "shell/application.h"

namespace tarvelo {
namespace {

namespace json = boost::json;
using testing::DriverSession;

// Sent as the Origin header on every call, so each call comes from the production origin.
const std::string kOrigin(context::build_settings::kProductionOrigin);

// The reply of one page call over the fetch transport: its JSON text, or its error text.
struct Reply {
  bool ok = false;
  std::string text;  // the JSON text of a success; the error string itself for an error
};

// The command must be given as family|name: "window|title" becomes the path
// "plugin%3Awindow%7Ctitle", with the colon and the bar percent-encoded.
Reply call(DriverSession& session, std::string_view command, const std::string& body = "{}") {
  // A static counter shared by every session in the process, so ids keep rising across tests; each
  // call waits for the next "response" line before another is sent.
  static int next_id = 0;
  std::string encoded = "plugin%3A";
  std::string_view rest = command;
  auto bar = rest.find('|');
  encoded += std::string(rest.substr(0, bar)) + "%7C" + std::string(rest.substr(bar + 1));
  session.send(json::object{
      {"op", "scheme"},
      {"id", ++next_id},
      {"url", "ipc://localhost/" + encoded},
      {"headers", json::array{json::array{"Content-Type", "application/json"}, json::array{"Shell-Callback", "1"},
                              json::array{"Shell-Error", "2"},
                              json::array{"Shell-Invoke-Key", session.invoke_key()},
                              json::array{"Origin", kOrigin}}},
      {"body", body}});
  json::object response = session.next("response");
  // The value of the first response header decides success. An error body is a JSON string, so it
  // is parsed to give the plain message the cases compare against.
  bool ok = response.at("headers").at(0).at(1) == "ok";
  std::string text(response.at("body").as_string());
  if (!ok) text = std::string(json::parse(text).as_string());
  return {ok, text};
}

// Expects success: a failure is recorded together with the command, body and error text, and the
// text is still returned so the caller's comparison also reports it.
std::string ok(DriverSession& session, std::string_view command, const std::string& body = "{}") {
  Reply reply = call(session, command, body);
  EXPECT_TRUE(reply.ok) << command << " " << body << ": " << reply.text;
  return reply.text;
}

// The display in physical pixels, at scale factor 2: 1512 x 982 points becomes 3024 x 1964. The
// work area starts 50 pixels down, which is 25 points.
const std::string kMonitor =
    R"({"name":"Built-in Display","size":{"width":3024,"height":1964},"position":{"x":0,"y":0},)"
    R"("workArea":{"position":{"x":0,"y":50},"size":{"width":3024,"height":1914}},"scaleFactor":2})";

TEST(WindowCommands, TheMainWindowRightAfterStart) {
  DriverSession session;
  struct Case {
    std::string command;
    std::string reply;
  };
  // Centred on the work area: 1280 x 848 points of frame (a 28-point title bar), 116
  // points from the left, a third of the spare height below the menu bar.
  for (const Case& c : {
           // Traced in pixels: the inner size is 1280 x 820 points, which is 2560 x 1640, and
           // adding the title bar gives 1696. x is (3024 - 2560) / 2 = 232. The spare height is
           // 1914 - 1696 = 218, and 50 + 218 / 3 = 122.67, answered as 123. The inner top is 123 +
           // 56 = 179. The pointer at mid-screen is 756 x 491 points, which is 1512 x 982.
           Case{"window|title", R"("Tarvelo")"},
           Case{"window|get_all_windows", R"(["main"])"},
           Case{"window|scale_factor", "2"},
           Case{"window|inner_size", R"({"width":2560,"height":1640})"},
           Case{"window|outer_size", R"({"width":2560,"height":1696})"},
           Case{"window|outer_position", R"({"x":232,"y":123})"},
           Case{"window|inner_position", R"({"x":232,"y":179})"},
           Case{"window|is_fullscreen", "false"},
           Case{"window|is_minimized", "false"},
           Case{"window|is_maximized", "false"},
           Case{"window|is_focused", "true"},
           Case{"window|is_decorated", "true"},
           Case{"window|is_resizable", "true"},
           Case{"window|is_maximizable", "true"},
           Case{"window|is_minimizable", "true"},
           Case{"window|is_closable", "true"},
           Case{"window|is_visible", "true"},
           Case{"window|is_enabled", "true"},
           Case{"window|is_always_on_top", "false"},
           Case{"window|theme", R"("light")"},
           Case{"window|current_monitor", kMonitor},
           Case{"window|primary_monitor", kMonitor},
           Case{"window|available_monitors", "[" + kMonitor + "]"},
           // The pointer starts in the middle of the screen.
           Case{"window|cursor_position", R"({"x":1512,"y":982})"},
           Case{"webview|get_all_webviews", R"([{"windowLabel":"main","label":"main"}])"},
           Case{"webview|webview_position", R"({"x":0,"y":0})"},
           Case{"webview|webview_size", R"({"width":2560,"height":1640})"},
       }) {
    // All queries share one session, and replies are compared as exact JSON text, so key order and
    // number formatting are part of each case.
    EXPECT_EQ(ok(session, c.command), c.reply) << c.command;
  }
  // The pointer's position keeps its fraction; the theme follows the system's.
  session.send(json::object{{"op", "cursor"}, {"x", 100.25}, {"y", 50}});
  session.send(json::object{{"op", "theme"}, {"theme", "dark"}});
  // 100.25 x 2 = 200.5 keeps its fraction, while 50 x 2 = 100 is written without one.
  EXPECT_EQ(ok(session, "window|cursor_position"), R"({"x":200.5,"y":100})");
  EXPECT_EQ(ok(session, "window|theme"), R"("dark")");
  // finish ends the program; 0 is its normal exit status.
  EXPECT_EQ(session.finish(), 0);
}

TEST(WindowCommands, TargetsAndArgumentErrors) {
  DriverSession session;
  struct Case {
    std::string command;
    std::string body;
    Reply reply;
  };
  // The shared prefix of the label type errors; the command name and the reason follow the opening
  // backtick.
  const std::string label_error = "invalid args `label` for command `";
  for (const Case& c : {
           // Absent, null and empty all mean the calling window and web view.
           Case{"window|title", R"({"label":null})", {true, R"("Tarvelo")"}},
           Case{"window|title", R"({"label":""})", {true, R"("Tarvelo")"}},
           Case{"window|title", R"({"label":"main"})", {true, R"("Tarvelo")"}},
           Case{"window|title", R"({"label":"other"})", {false, "window not found"}},
           Case{"window|primary_monitor", R"({"label":"other"})", {false, "window not found"}},
           Case{"window|internal_toggle_maximize", R"({"label":"other"})", {false, "window not found"}},
           Case{"webview|webview_size", R"({"label":""})", {true, R"({"width":2560,"height":1640})"}},
           Case{"webview|webview_size", R"({"label":"other"})", {false, "webview not found"}},
           Case{"webview|webview_position", R"({"label":"other"})", {false, "webview not found"}},
           Case{"window|title", R"({"label":5})",
                {false, label_error + "title`: invalid type: integer `5`, expected a string"}},
           Case{"window|internal_toggle_maximize", R"({"label":["main"]})",
                {false, label_error + "internal_toggle_maximize`: invalid type: sequence, expected a string"}},
           Case{"webview|webview_position", R"({"label":true})",
                {false, label_error + "webview_position`: invalid type: boolean `true`, expected a string"}},
           Case{"window|monitor_from_point", R"({"x":"1","y":2})",
                {false, "invalid args `x` for command `monitor_from_point`: invalid type: string \"1\", expected f64"}},
           Case{"window|monitor_from_point", R"({"x":1})",
                {false, "invalid args `y` for command `monitor_from_point`: command monitor_from_point missing "
                        "required key y"}},
           // Granted, but not carried by this program.
           Case{"window|activity_name", "{}", {false, "Command activity_name not found"}},
           Case{"window|scene_identifier", R"({"label":5})", {false, "Command scene_identifier not found"}},
           Case{"webview|internal_toggle_devtools", "{}", {false, "Command internal_toggle_devtools not found"}},
       }) {
    // A failing reply is an expected outcome here, so call is used rather than ok.
    Reply reply = call(session, c.command, c.body);
    EXPECT_EQ(reply.ok, c.reply.ok) << c.command << " " << c.body;
    EXPECT_EQ(reply.text, c.reply.text) << c.command << " " << c.body;
  }
  // The refused toggle changed nothing.
  EXPECT_EQ(ok(session, "window|is_maximized"), "false");
  // Checked after the cases so that the refused internal_toggle_maximize for "other" can be seen
  // to have left the main window alone.
  EXPECT_EQ(session.finish(), 0);
}

TEST(WindowCommands, MonitorFromPointIsInPhysicalPixels) {
  DriverSession session;
  struct Case {
    double x, y;
    bool inside;
  };
  // The display covers [0, 3024) x [0, 1964) pixels.
  for (const Case& c : {Case{0, 0, true}, Case{3023.5, 1963.5, true}, Case{2000, 1500, true},
                        Case{3024, 0, false}, Case{0, 1964, false}, Case{-1, 5, false}, Case{1e12, -1e12, false}}) {
    // The boundaries make the ranges half-open: 3023.5 is inside, while 3024 and 1964 are already
    // outside; the huge values do not match any display.
    std::string body = json::serialize(json::object{{"x", c.x}, {"y", c.y}});
    EXPECT_EQ(ok(session, "window|monitor_from_point", body), c.inside ? kMonitor : "null") << body;
  }
  EXPECT_EQ(session.finish(), 0);
}

TEST(WindowCommands, ToggleMaximizeTwiceRestoresTheFrame) {
  DriverSession session;
  // The frame is captured before maximising so the restore can be compared against it exactly.
  const std::string position = ok(session, "window|outer_position");
  const std::string size = ok(session, "window|outer_size");
  EXPECT_EQ(ok(session, "window|internal_toggle_maximize"), "null");
  EXPECT_EQ(ok(session, "window|is_maximized"), "true");
  // Maximised, the frame fills the work area.
  EXPECT_EQ(ok(session, "window|outer_position"), R"({"x":0,"y":50})");
  // The maximised frame is the work area: 3024 x 1914 pixels, starting at y 50.
  EXPECT_EQ(ok(session, "window|outer_size"), R"({"width":3024,"height":1914})");
  // The web view follows the window's inner area when the window is maximised.
  EXPECT_EQ(ok(session, "webview|webview_size"), ok(session, "window|inner_size"));
  // The second toggle names "main" explicitly, which must act the same as the absent label used by
  // the first.
  EXPECT_EQ(ok(session, "window|internal_toggle_maximize", R"({"label":"main"})"), "null");
  EXPECT_EQ(ok(session, "window|is_maximized"), "false");
  EXPECT_EQ(ok(session, "window|outer_position"), position);
  EXPECT_EQ(ok(session, "window|outer_size"), size);
  EXPECT_EQ(session.finish(), 0);
}

// The main window's entry with one setting changed.
std::string entry_with(std::string_view key, bool value) {
  // Parses the compiled-in main window entry and overrides one key; every other setting stays as
  // shipped.
  json::object entry = json::parse(context::compiled_in_sources().main_window_json).as_object();
  entry[key] = value;
  return json::serialize(entry);
}

TEST(WindowCommands, ToggleMaximizeLeavesAWindowThatMayNotChange) {
  for (std::string_view setting : {"resizable", "maximizable"}) {
    // The entry outlives the run: the context keeps views of it.
    static std::string entry;
    // Reassigned only after the previous session has finished, so no running context still views
    // the old text.
    entry = entry_with(setting, false);
    StartOptions options;
    options.context_sources.main_window_json = entry;
    DriverSession session(options);
    const std::string size = ok(session, "window|outer_size");
    // Builds "window|is_resizable" or "window|is_maximizable" from the setting, confirming the
    // override took effect.
    EXPECT_EQ(ok(session, "window|is_" + std::string(setting)), "false");
    // The toggle still succeeds and answers null, but it leaves the window neither maximised nor
    // resized.
    EXPECT_EQ(ok(session, "window|internal_toggle_maximize"), "null");
    EXPECT_EQ(ok(session, "window|is_maximized"), "false") << setting;
    EXPECT_EQ(ok(session, "window|outer_size"), size) << setting;
    EXPECT_EQ(session.finish(), 0);
  }
}

// Asked after its window has gone, a query answers "window not found". The test keeps the
// program running without windows and asks from its own component as the page would.
TEST(WindowCommands, AWindowThatHasClosedIsNotFound) {
  std::vector<std::string> answers;
  StartOptions options;
  // on_built adds the component before the run starts, so it sees every run event.
  options.on_built = [&answers](shell::Application& app) {
    class Asker final : public shell::Component {
     public:
      Asker(shell::Application& app, std::vector<std::string>& answers) : app_(app), answers_(answers) {}
      std::string_view name() const override { return "asker"; }
      std::expected<void, std::string> initialize(shell::ComponentServices&, const json::value*) override {
        return {};
      }
      void on_run_event(shell::RunEvent& event) override {
        // Preventing the exit request keeps the program alive after its only window closes, so the
        // destroyed event is handled while the application still exists.
        if (auto* exit = std::get_if<shell::ExitRequested>(&event)) exit->decision->prevent();
        auto* window = std::get_if<shell::WindowEvent>(&event);
        if (!window || !std::holds_alternative<shell::WindowDestroyed>(window->event)) return;
        // Two queries are made: with no label, and with "main" named explicitly. Both are expected
        // to fail once the window is gone.
        for (const char* body : {R"({})", R"({"label":"main"})"}) {
          // Built directly with "main" for both labels in the calling target and routed straight
          // to the window component, without going through the fetch transport.
          bridge::Invocation call("inner_size", json::parse(body), {}, {"main", "main"}, "", {}, app_, nullptr,
                                  bridge::Responder([this](bridge::InvokeReply reply) {
                                    auto* failed = std::get_if<bridge::ErrorReply>(&reply);
                                    // Records the error text of a failed reply, or "answered" for
                                    // any success, so an unexpected success shows up in the
                                    // comparison.
                                    answers_.push_back(failed ? std::string(failed->error.as_string()) : "answered");
                                  }));
          app_.route_to_component("window", call);
        }
      }

     private:
      shell::Application& app_;
      std::vector<std::string>& answers_;
    };
    app.add_component(std::make_unique<Asker>(app, answers));
  };
  DriverSession session(options);
  EXPECT_EQ(ok(session, "window|inner_size"), R"({"width":2560,"height":1640})");
  session.send(json::object{{"op", "close"}});
  // settle lets the close be processed, and the destroyed event handled, before finish ends the
  // run.
  session.settle();
  EXPECT_EQ(session.finish(), 0);
  // Filled by the component during the run and read only once finish has returned.
  EXPECT_EQ(answers, (std::vector<std::string>{"window not found", "window not found"}));
}

}  // namespace
}  // namespace tarvelo
