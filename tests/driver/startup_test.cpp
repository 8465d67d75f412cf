/*
 * Drives the headless program through scripted ops and checks what a start produces: one centred
 * main window with its web view, first load and menu, and a local asset scheme that answers. It
 * also checks that a broken compiled-in context, plugin settings or window entry ends the run with
 * status 101 and a single fatal line, before any load happens. The last two tests check the order
 * in which components are stored, and that adding a component under a name already taken moves the
 * newer one to the end.
 */
#include <gtest/gtest.h>

#include "context/build_settings.h"
#include "driver_harness.h"

namespace tarvelo {
namespace {

using testing::run_driver_script;

TEST(Startup, OpensTheMainWindowCentredWithItsWebView) {
  // The lines are written in order, and the quit line ends the run, so run.status is the program's
  // exit code; run.last picks the most recent reply of the named op.
  auto run = run_driver_script({R"({"op":"state"})", R"({"op":"quit"})"});
  ASSERT_EQ(run.status, 0);
  const auto& state = run.last("state");
  ASSERT_EQ(state.at("windows").as_array().size(), 1u);
  const auto& window = state.at("windows").at(0).as_object();
  EXPECT_EQ(window.at("label"), "main");
  EXPECT_EQ(window.at("title"), "Tarvelo");
  EXPECT_EQ(window.at("content").at("width").to_number<double>(), 1280);
  EXPECT_EQ(window.at("content").at("height").to_number<double>(), 820);
  // Centred horizontally on the 1512-point screen.
  EXPECT_EQ(window.at("outer").at("x").to_number<double>(), (1512 - 1280) / 2);
  EXPECT_TRUE(window.at("focused").as_bool());
  EXPECT_TRUE(window.at("visible").as_bool());
  EXPECT_TRUE(state.at("activated").as_bool());

  const auto& webview = state.at("webviews").at(0).as_object();
  EXPECT_EQ(webview.at("label"), "main");
  EXPECT_EQ(webview.at("schemes"), (boost::json::array{"ipc", "shell"}));
  // A production frontend build loads the configured window URL; any other build serves the page
  // over the local shell scheme, so the test holds for both kinds of build.
  std::string expected_url = context::build_settings::kFrontend == "production"
                                 ? std::string(context::build_settings::kWindowUrl)
                                 : "shell://localhost/index.html";
  EXPECT_EQ(webview.at("url").as_string(), expected_url);
  // Starting navigates exactly once: a second load op here would mean a reload during start.
  EXPECT_EQ(run.ops("load").size(), 1u);
  EXPECT_EQ(run.last("load").at("url").as_string(), expected_url);

  const auto& menu = state.at("menu").as_object();
  EXPECT_EQ(menu.at("items").as_array().size(), 6u);
  EXPECT_EQ(menu.at("window_menu"), "__shell_window_menu__");
}

TEST(Startup, ServesTheLocalAssetScheme) {
  // A path that names no asset still answers with status 200; the body length and headers are only
  // pinned in a production build, while other builds check just the id and status.
  auto run = run_driver_script({R"({"op":"scheme","id":1,"method":"GET","url":"shell://localhost/missing.png"})",
                                R"({"op":"settle"})", R"({"op":"quit"})"});
  const auto& response = run.last("response");
  EXPECT_EQ(response.at("id").as_int64(), 1);
  EXPECT_EQ(response.at("status").as_int64(), 200);
  if (context::build_settings::kFrontend == "production") {
    EXPECT_EQ(response.at("body").as_string().size(), 163u);
    EXPECT_EQ(response.at("headers"),
              (boost::json::array{boost::json::array{"Content-Type", "text/html"},
                                  boost::json::array{"Access-Control-Allow-Origin",
                                                     context::build_settings::kProductionOrigin}}));
  }
}

// The version "one" cannot be parsed, and the context is built before the window exists, so the
// state line is never answered and nothing loads.
TEST(Startup, MalformedContextEndsWithStatus101BeforeAnythingRuns) {
  StartOptions options;
  options.context_sources = context::compiled_in_sources();
  options.context_sources.version = "one";
  auto run = run_driver_script({R"({"op":"state"})"}, options);
  EXPECT_EQ(run.status, 101);
  ASSERT_EQ(run.fatal.size(), 1u);
  EXPECT_EQ(run.fatal[0],
            "thread 'generated shell context creation' failed: invalid package version `one`: unexpected end of "
            "input while parsing major version number\nfailed to build the generated context");
  EXPECT_TRUE(run.ops("load").empty());
  EXPECT_TRUE(run.ops("state").empty());
}

TEST(Startup, MalformedCompiledInPatternEndsWithStatus101) {
  StartOptions options;
  options.context_sources = context::compiled_in_sources();
  options.context_sources.staging_origin = "https://{";
  auto run = run_driver_script({}, options);
  EXPECT_EQ(run.status, 101);
  ASSERT_EQ(run.fatal.size(), 1u);
  // rfind with position 0 matches only at the start, so this is a starts-with check; the text
  // after the pattern is left unpinned.
  EXPECT_EQ(run.fatal[0].rfind("thread 'generated shell context creation' failed: invalid permission table: invalid "
                               "remote URL pattern `https://{`",
                               0),
            0u)
      << run.fatal[0];
}

TEST(Startup, PluginSettingsThatDoNotParseFailInitialisation) {
  StartOptions options;
  options.context_sources = context::compiled_in_sources();
  // An integer where a struct is expected fails while the deep-link plugin initialises, which
  // yields an "error while running" message rather than a context error.
  options.context_sources.plugin_settings_json = R"({"deep-link": {"desktop": 5}})";
  auto run = run_driver_script({}, options);
  EXPECT_EQ(run.status, 101);
  ASSERT_EQ(run.fatal.size(), 1u);
  EXPECT_EQ(run.fatal[0],
            "error while running the application: failed to initialize plugin `deep-link`: invalid type: integer "
            "`5`, expected struct DesktopProtocol");
  EXPECT_TRUE(run.ops("load").empty());
}

TEST(Startup, WindowThatCannotBeCreatedFailsSetup) {
  StartOptions options;
  options.context_sources = context::compiled_in_sources();
  // A label containing a space is refused when the window is set up.
  options.context_sources.main_window_json = R"({"label": "main window"})";
  auto run = run_driver_script({R"({"op":"state"})"}, options);
  EXPECT_EQ(run.status, 101);
  ASSERT_EQ(run.fatal.size(), 1u);
  EXPECT_EQ(run.fatal[0],
            "Failed to setup app: Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`.");
}

TEST(Startup, ComponentsInStoreOrder) {
  std::vector<std::string> names;
  StartOptions options;
  // on_built receives the built application before the script runs, so names records the stored
  // order of components.
  options.on_built = [&names](shell::Application& app) { names = app.component_names(); };
  run_driver_script({R"({"op":"quit"})"}, options);
  EXPECT_EQ(names, (std::vector<std::string>{"opener", "deep-link", "path", "event", "window", "webview", "app",
                                             "resources", "image", "menu", "__SHELL_CHANNEL__"}));
}

// A test component whose name comes from its constructor; tag tells apart two instances that share
// a name.
class Named final : public shell::Component {
 public:
  Named(std::string name, int number) : name_(std::move(name)), tag(number) {}
  std::string_view name() const override { return name_; }
  std::expected<void, std::string> initialize(shell::ComponentServices&, const boost::json::value*) override { return {}; }
  std::string name_;
  int tag;
};

TEST(Startup, AddingAComponentTwiceKeepsTheLaterOneAtTheEnd) {
  ApplicationBuilder builder;
  builder.add_plugin(std::make_unique<Named>("a", 1));
  builder.add_plugin(std::make_unique<Named>("b", 2));
  builder.add_plugin(std::make_unique<Named>("a", 3));
  // Adding "a" a second time drops the earlier "a" and appends the new one, so the order becomes
  // b, a, and the kept "a" is the one with tag 3.
  EXPECT_EQ(builder.plugin_names(), (std::vector<std::string>{"b", "a"}));
  auto plugins = builder.take_plugins();
  EXPECT_EQ(static_cast<Named&>(*plugins[1]).tag, 3);
}

}  // namespace
}  // namespace tarvelo
