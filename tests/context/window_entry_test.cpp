/*
 * Checks how window entries are read from JSON text. An empty object must equal a
 * default-constructed WindowEntry, and the built application context's first window must differ
 * from those defaults only in the fields named here. Parsing accepts camelCase keys and kebab-case
 * aliases, resolves each value shape, and rejects wrong shapes with fixed error texts. Each test
 * gets its value from parse_window_entry_text or build_context and compares it field by field or
 * with a WindowEntry built in the test.
 */
#include <gtest/gtest.h>

#include "context/app_context.h"
#include "context/build_settings.h"

namespace tarvelo::context {
namespace {

TEST(WindowEntry, HasSixtyOneSettingsWithTheirDefaults) {
  // The key list and the count constant must agree, so adding a setting means changing both.
  EXPECT_EQ(window_entry_keys().size(), kWindowSettingCount);
  auto empty = parse_window_entry_text("{}");
  ASSERT_TRUE(empty.has_value()) << empty.error();
  WindowEntry defaults;
  // Parsing "{}" gives exactly the defaults, so each default checked below is also what a missing
  // key produces.
  EXPECT_EQ(*empty, defaults);
  EXPECT_EQ(defaults.label, "main");
  EXPECT_TRUE(defaults.url.is_asset);
  EXPECT_EQ(defaults.url.value, "index.html");
  EXPECT_EQ(defaults.width, 800);
  EXPECT_EQ(defaults.height, 600);
  EXPECT_EQ(defaults.title, kDefaultWindowTitle);
  EXPECT_TRUE(defaults.drag_drop_enabled && defaults.resizable && defaults.focus && defaults.visible &&
              defaults.decorations && defaults.shadow && defaults.allow_link_preview &&
              defaults.general_autofill_enabled);
  EXPECT_EQ(defaults.title_bar_style, TitleBarStyle::Visible);
  EXPECT_EQ(defaults.scroll_bar_style, ScrollBarStyle::Default);
}

TEST(WindowEntry, MainWindowDiffersFromDefaultsInSixSettings) {
  auto built = build_context();
  ASSERT_TRUE(built.has_value()) << built.error();
  WindowEntry main = built->config.app.windows.at(0);
  EXPECT_FALSE(main.url.is_asset);
  EXPECT_EQ(main.url.value, build_settings::kWindowUrl);
  EXPECT_EQ(main.title, "Tarvelo");
  EXPECT_EQ(main.width, 1280);
  EXPECT_EQ(main.height, 820);
  EXPECT_EQ(main.min_width, 720);
  EXPECT_EQ(main.min_height, 480);
  // After the overridden fields are reset to their defaults, the copy must equal the defaults;
  // that shows no other field of the main window was changed.
  WindowEntry rest = main;
  WindowEntry defaults;
  rest.url = defaults.url;
  rest.title = defaults.title;
  rest.width = defaults.width;
  rest.height = defaults.height;
  rest.min_width = defaults.min_width;
  rest.min_height = defaults.min_height;
  EXPECT_EQ(rest, defaults);
}

TEST(WindowEntry, AcceptsKebabCaseAliasesExceptForWindowClassname) {
  auto entry = parse_window_entry_text(R"({
    "min-width": 10, "always-on-top": true, "drag-drop-enabled": false, "title-bar-style": "OVERLAY",
    "zoom-hotkeys-enabled": true, "traffic-light-position": {"x": 1, "y": 2},
    "requested-by-scene-identifier": "s", "windowClassname": "k", "background-color": "#ff000080"})");
  ASSERT_TRUE(entry.has_value()) << entry.error();
  EXPECT_EQ(entry->min_width, 10);
  EXPECT_TRUE(entry->always_on_top);
  EXPECT_FALSE(entry->drag_drop_enabled);
  EXPECT_EQ(entry->title_bar_style, TitleBarStyle::Overlay);
  EXPECT_TRUE(entry->zoom_hotkeys_enabled);
  // A nested object is read into a position only when it has both x and y; ReportsWrongShapes
  // shows a missing y failing.
  EXPECT_EQ(entry->traffic_light_position, (LogicalPosition{1, 2}));
  EXPECT_EQ(entry->requested_by_scene_identifier, "s");
  EXPECT_EQ(entry->window_classname, "k");
  // Each hex pair becomes one component in order, so the trailing 80 becomes the fourth component,
  // 128.
  EXPECT_EQ(entry->background_color, (Colour{255, 0, 0, 128}));

  // The kebab-case spelling of windowClassname is not an alias, so it fails as an unknown field.
  auto classname = parse_window_entry_text(R"({"window-classname": "k"})");
  ASSERT_FALSE(classname.has_value());
  // rfind from position 0 only matches at the start, so this checks that the error begins with
  // this prefix and ignores the rest of the expected-field list.
  EXPECT_EQ(classname.error().rfind("unknown field `window-classname`, expected one of `label`", 0), 0u)
      << classname.error();
}

TEST(WindowEntry, ReadsEverySettingShape) {
  auto entry = parse_window_entry_text(R"({
    "url": "https://example.com/x", "preventOverflow": {"width": 4, "height": 5}, "theme": "dark",
    "titleBarStyle": "anything", "windowEffects": {"effects": ["blur"], "radius": 3},
    "dataStoreIdentifier": [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15], "backgroundThrottling": "suspend",
    "scrollBarStyle": "fluentOverlay", "devtools": null, "x": 5, "y": -3.5})");
  ASSERT_TRUE(entry.has_value()) << entry.error();
  // A URL with a scheme is read as external, while the relative path further down is read as an
  // asset.
  EXPECT_FALSE(entry->url.is_asset);
  EXPECT_EQ(entry->prevent_overflow, (PreventOverflow{true, OverflowMargin{4, 5}}));
  EXPECT_EQ(entry->theme, ThemeSetting::Dark);
  // An unrecognised title bar style string does not fail; it falls back to Visible.
  EXPECT_EQ(entry->title_bar_style, TitleBarStyle::Visible);
  EXPECT_EQ(entry->window_effects->effects, std::vector<std::string>{"blur"});
  EXPECT_EQ((*entry->data_store_identifier)[15], 15);
  EXPECT_EQ(entry->background_throttling, BackgroundThrottling::Suspend);
  EXPECT_EQ(entry->scroll_bar_style, ScrollBarStyle::FluentOverlay);
  // An explicit null leaves devtools unset instead of failing.
  EXPECT_FALSE(entry->devtools.has_value());
  EXPECT_EQ(entry->y, -3.5);

  auto asset = parse_window_entry_text(R"({"url": "pages/start.html"})");
  ASSERT_TRUE(asset.has_value());
  EXPECT_TRUE(asset->url.is_asset);
}

TEST(WindowEntry, ReportsWrongShapes) {
  struct Case {
    const char* json;
    const char* error;
  };
  for (const Case& c : {
           // Each case pins the exact error text, so rewording a parser message means updating it
           // here.
           Case{R"({"resizable": "yes"})", "invalid type: string \"yes\", expected a boolean"},
           Case{R"({"width": null})", "invalid type: null, expected f64"},
           Case{R"({"theme": "blue"})", "unknown variant `blue`, expected `light` or `dark`"},
           Case{R"({"dataStoreIdentifier": [1, 2]})", "invalid length 2, expected an array of length 16"},
           Case{R"({"dataStoreIdentifier": [0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,256]})",
                "invalid value: integer `256`, expected u8"},
           Case{R"({"trafficLightPosition": {"x": 1}})", "missing field `y`"},
           Case{R"([])", "invalid type: sequence, expected struct WindowConfig"},
       }) {
    auto entry = parse_window_entry_text(c.json);
    ASSERT_FALSE(entry.has_value()) << c.json;
    EXPECT_EQ(entry.error(), c.error) << c.json;
  }
}

}  // namespace
}  // namespace tarvelo::context
