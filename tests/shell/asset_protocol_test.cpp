/*
 * Tests serve_asset over the fixture asset set. It checks the order in which a path is looked up,
 * the body, type and allowed origin of each response, and the 500 answer when even the root index
 * is absent.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/asset_protocol.h"

namespace tarvelo::context {
std::span<const EmbeddedAsset> fixture_assets();
}

namespace tarvelo::shell {
namespace {

// Returns the first header whose name matches exactly, including case. A missing header gives
// "<absent>", so it shows plainly in a failure message.
std::string header(const platform::HttpResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return "<absent>";
}

TEST(AssetProtocol, LooksUpPathThenHtmlThenIndexThenRootIndex) {
  context::Assets assets(context::fixture_assets());
  struct Case {
    const char* url;
    const char* body_start;
    const char* mime;
  };
  // The cases show that query and fragment are dropped and percent escapes decoded. A path without
  // extension also tries ".html" and "/index.html". An unknown path, including one that climbs
  // above the root through encoded dots, falls back to the root index.
  for (const Case& c : {
           Case{"shell://localhost", "<!DOCTYPE html><title>fixture index", "text/html"},
           Case{"shell://localhost/", "<!DOCTYPE html><title>fixture index", "text/html"},
           Case{"shell://localhost/app.js", "console.log", "text/javascript"},
           Case{"shell://localhost/about", "<p>about", "text/html"},
           Case{"shell://localhost/about.html?x=1#frag", "<p>about", "text/html"},
           Case{"shell://localhost/dir", "<p>dir index", "text/html"},
           Case{"shell://localhost/dir/", "<p>dir index", "text/html"},
           Case{"shell://localhost/space%20name.txt", "spaced", "text/plain"},
           Case{"shell://localhost/missing.png", "<!DOCTYPE html><title>fixture index", "text/html"},
           Case{"shell://localhost/%2e%2e/%2e%2e/etc/passwd", "<!DOCTYPE html><title>fixture index", "text/html"},
       }) {
    auto response = serve_asset(assets, c.url, "https://app.example");
    EXPECT_EQ(response.status, 200) << c.url;
    // rfind with position 0 returns 0 only when the body starts with the expected prefix.
    EXPECT_EQ(response.body.rfind(c.body_start, 0), 0u) << c.url << ": " << response.body;
    EXPECT_EQ(header(response, "Content-Type"), c.mime) << c.url;
    // The origin passed to serve_asset comes back as the Access-Control-Allow-Origin header.
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "https://app.example") << c.url;
  }
}

TEST(AssetProtocol, WithoutRootIndexAMissingAssetIsA500) {
  auto all = context::fixture_assets();
  std::vector<context::EmbeddedAsset> without_index;
  std::copy_if(all.begin(), all.end(), std::back_inserter(without_index),
               [](const auto& asset) { return asset.path != "/index.html"; });
  // With "/index.html" removed there is nothing to fall back to. The error text names the path
  // without its leading slash or query, while "/dir" still resolves through its own index.
  context::Assets assets(without_index);
  auto response = serve_asset(assets, "shell://localhost/missing.png?q", "shell://localhost");
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.body, "asset not found: missing.png");
  EXPECT_EQ(header(response, "Content-Type"), "text/plain");
  EXPECT_EQ(serve_asset(assets, "shell://localhost/dir", "shell://localhost").status, 200);
}

}  // namespace
}  // namespace tarvelo::shell
