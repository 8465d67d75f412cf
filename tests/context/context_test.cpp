#include <gtest/gtest.h>

#include <algorithm>

#include "built_context.h"
#include "context/app_context.h"
#include "context/build_settings.h"

namespace tarvelo::context {
namespace {

const AppContext& context() { return built_context(); }

TEST(Context, CarriesOnlyTheLoadingPageAsAsset) {
  const Assets& assets = context().assets;
  EXPECT_EQ(assets.keys(), std::vector<std::string_view>{"/index.html"});
  auto page = assets.get("/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->size(), 163u);
  EXPECT_NE(page->find("<title>Tarvelo</title>"), std::string::npos);
  EXPECT_NE(page->find("Tarvelo을 불러오는 중…"), std::string::npos);
  EXPECT_NE(page->find("charset=\"utf-8\""), std::string::npos);
  EXPECT_LT(assets.compressed("/index.html")->size(), page->size());
  EXPECT_FALSE(assets.get("index.html").has_value());
  EXPECT_FALSE(assets.get("/other.html").has_value());
}

TEST(Context, BrotliDecoderRejectsDamagedData) {
  std::string_view stored = *context().assets.compressed("/index.html");
  EXPECT_FALSE(brotli_decompress(stored.substr(0, stored.size() - 3)).has_value());
  EXPECT_FALSE(brotli_decompress(std::string(stored) + "trailing").has_value());
}

TEST(Context, DefaultIconIsA32By32RgbaPicture) {
  auto icon = context().default_window_icon;
  ASSERT_EQ(icon.size(), 4096u);
  auto pixel = [&](int x, int y) { return &icon[(y * kIconSize + x) * 4]; };
  EXPECT_EQ(pixel(0, 0)[3], 0) << "rounded corner is transparent";
  EXPECT_EQ(pixel(16, 3)[3], 255) << "inside the square is opaque";
  bool has_black = false, has_yellow = false;
  for (int i = 0; i < 32 * 32; ++i) {
    const std::uint8_t* p = &icon[i * 4];
    has_black = has_black || (p[0] < 40 && p[1] < 40 && p[2] < 40 && p[3] == 255);
    has_yellow = has_yellow || (p[0] > 230 && p[1] > 180 && p[2] < 90 && p[3] == 255);
  }
  EXPECT_TRUE(has_black) << "check mark";
  EXPECT_TRUE(has_yellow) << "highlighter stroke";
}

TEST(Context, RecordValues) {
  const AppContext& c = context();
  EXPECT_EQ(c.config.product_name, "Tarvelo");
  EXPECT_EQ(c.config.identifier, "com.fernhollow.tarvelo.desktop");
  EXPECT_EQ(c.config.version, "1.0.0");
  EXPECT_EQ(c.package.version, (semver::Version{1, 0, 0, "", ""}));
  EXPECT_EQ(c.package.name, "Tarvelo");
  EXPECT_EQ(c.package.authors, "you");
  EXPECT_EQ(c.package.internal_name, "app");
  EXPECT_EQ(c.pattern, "brownfield");
  EXPECT_TRUE(c.config.app.with_global_api);
  EXPECT_FALSE(c.config.app.security.freeze_prototype);
  EXPECT_FALSE(c.config.app.tray_icon.has_value());
  EXPECT_FALSE(c.config.build.frontend_is_url);
  EXPECT_EQ(c.config.bundle.macos_minimum_system_version, "10.13");
  EXPECT_EQ(c.config.bundle.icons.size(), 5u);
  ASSERT_EQ(c.config.app.windows.size(), 1u);

  // What the entry point reads before the context exists is what the context holds.
  const ConfigRecord fixed = fixed_config_record();
  EXPECT_EQ(fixed.identifier, c.config.identifier);
  EXPECT_EQ(fixed.product_name, c.config.product_name);
  EXPECT_EQ(fixed.version, c.config.version);
  EXPECT_EQ(fixed.bundle.icons, c.config.bundle.icons);
  EXPECT_TRUE(fixed.app.windows.empty());
  EXPECT_TRUE(fixed.plugins.empty());
}

TEST(Context, PluginSettingsHaveOnlyTheDeepLinkEntry) {
  const ConfigRecord& config = context().config;
  EXPECT_EQ(config.plugins.size(), 1u);
  for (const char* absent : {"opener", "path", "event", ""}) EXPECT_EQ(config.plugin_settings(absent), nullptr) << absent;
  const boost::json::value* deep_link = config.plugin_settings("deep-link");
  ASSERT_NE(deep_link, nullptr);
  const auto& schemes = deep_link->at("desktop").at("schemes").as_array();
  ASSERT_EQ(schemes.size(), 1u);
  std::string_view scheme = schemes[0].as_string();
  EXPECT_EQ(scheme, build_settings::kRedirectScheme);
  EXPECT_EQ(scheme.size(), 72u);
  EXPECT_NE(scheme.find(".apps."), std::string_view::npos);
}

TEST(Context, MalformedCompiledInTextsFailTheBuild) {
  ContextSources good = compiled_in_sources();
  struct Case {
    const char* what;
    ContextSources sources;
    const char* expected;
  };
  ContextSources bad_url = good, bad_version = good, bad_pattern = good, bad_entry = good;
  bad_url.main_window_json = R"({"url": "https://exa mple.com/"})";
  bad_version.version = "1.0";
  bad_pattern.production_origin = "https://(";
  bad_entry.main_window_json = R"({"width": "wide"})";
  for (const Case& c : {Case{"window URL", bad_url, "invalid window URL"},
                        Case{"version", bad_version, "invalid package version `1.0`"},
                        Case{"pattern", bad_pattern, "invalid permission table"},
                        Case{"entry", bad_entry, "invalid type: string \"wide\", expected f64"}}) {
    auto result = build_context(c.sources);
    ASSERT_FALSE(result.has_value()) << c.what;
    EXPECT_NE(result.error().find(c.expected), std::string::npos) << c.what << ": " << result.error();
  }
}

TEST(Semver, ParsesAndRejects) {
  auto full = semver::parse("2.11.5-rc.1+build.7");
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->major, 2u);
  EXPECT_EQ(full->minor, 11u);
  EXPECT_EQ(full->patch, 5u);
  EXPECT_EQ(full->pre_release, "rc.1");
  EXPECT_EQ(full->build_metadata, "build.7");
  EXPECT_EQ(full->to_string(), "2.11.5-rc.1+build.7");
  for (const char* bad : {"", "1", "1.0", "01.0.0", "1.0.0-", "1.0.0-01", "1.0.0+", "1.x.0", "1.0.0.0", " 1.0.0"}) {
    EXPECT_FALSE(semver::parse(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace tarvelo::context
