#include <gtest/gtest.h>

#include <set>

#include <boost/json.hpp>

#include "built_context.h"
#include "context/app_context.h"
#include "context/build_settings.h"

namespace tarvelo::context {
namespace {

const AppContext& context() { return built_context(); }

const PermissionTable& table() { return context().permissions; }

std::string host_of(std::string_view origin) { return std::string(origin.substr(origin.find("://") + 3)); }

const std::vector<std::string> kGrantedKeys = {
    "plugin:app|bundle_type", "plugin:app|identifier", "plugin:app|name", "plugin:app|register_listener",
    "plugin:app|remove_listener", "plugin:app|shell_version", "plugin:app|supports_multiple_windows",
    "plugin:app|version", "plugin:deep-link|get_current", "plugin:event|emit", "plugin:event|emit_to",
    "plugin:event|listen", "plugin:event|unlisten", "plugin:image|from_bytes", "plugin:image|from_path",
    "plugin:image|new", "plugin:image|rgba", "plugin:image|size", "plugin:menu|append", "plugin:menu|create_default",
    "plugin:menu|get", "plugin:menu|insert", "plugin:menu|is_checked", "plugin:menu|is_enabled", "plugin:menu|items",
    "plugin:menu|new", "plugin:menu|popup", "plugin:menu|prepend", "plugin:menu|remove", "plugin:menu|remove_at",
    "plugin:menu|set_accelerator", "plugin:menu|set_as_app_menu", "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu", "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:menu|set_checked",
    "plugin:menu|set_enabled", "plugin:menu|set_icon", "plugin:menu|set_text", "plugin:menu|text",
    "plugin:opener|open_url", "plugin:opener|reveal_item_in_dir", "plugin:path|basename", "plugin:path|dirname",
    "plugin:path|extname", "plugin:path|is_absolute", "plugin:path|join", "plugin:path|normalize",
    "plugin:path|resolve", "plugin:path|resolve_directory", "plugin:resources|close", "plugin:tray|get_by_id",
    "plugin:tray|new", "plugin:tray|remove_by_id", "plugin:tray|set_icon", "plugin:tray|set_icon_as_template",
    "plugin:tray|set_icon_with_as_template", "plugin:tray|set_menu", "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path", "plugin:tray|set_title", "plugin:tray|set_tooltip", "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews", "plugin:webview|internal_toggle_devtools", "plugin:webview|webview_position",
    "plugin:webview|webview_size", "plugin:window|activity_name", "plugin:window|available_monitors",
    "plugin:window|current_monitor", "plugin:window|cursor_position", "plugin:window|get_all_windows",
    "plugin:window|inner_position", "plugin:window|inner_size", "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top", "plugin:window|is_closable", "plugin:window|is_decorated",
    "plugin:window|is_enabled", "plugin:window|is_focused", "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable", "plugin:window|is_maximized", "plugin:window|is_minimizable",
    "plugin:window|is_minimized", "plugin:window|is_resizable", "plugin:window|is_visible",
    "plugin:window|monitor_from_point", "plugin:window|outer_position", "plugin:window|outer_size",
    "plugin:window|primary_monitor", "plugin:window|scale_factor", "plugin:window|scene_identifier",
    "plugin:window|theme", "plugin:window|title"};

TEST(Manifests, ThirteenManifestsWith343Permissions) {
  const auto& manifests = permission_manifests();
  ASSERT_EQ(manifests.size(), 13u);
  std::size_t total = 0;
  std::map<std::string, std::size_t> counts;
  for (const auto& m : manifests) {
    counts[m.name] = m.permissions.size();
    total += m.permissions.size();
    EXPECT_EQ(m.default_set.identifier, "default");
  }
  EXPECT_EQ(total, 343u);
  EXPECT_EQ(counts, (std::map<std::string, std::size_t>{{"core", 0}, {"core:app", 30}, {"core:event", 8},
                                                        {"core:image", 10}, {"core:menu", 44}, {"core:path", 16},
                                                        {"core:resources", 2}, {"core:tray", 24},
                                                        {"core:webview", 36}, {"core:window", 156},
                                                        {"deep-link", 8}, {"log", 2}, {"opener", 7}}));
}

TEST(PermissionTable, AllowsExactlyTheNinetyFiveKeysInOrder) {
  std::vector<std::string> keys;
  for (const auto& [key, grants] : table().allowed()) keys.push_back(key);
  EXPECT_EQ(keys, kGrantedKeys);
  EXPECT_TRUE(table().denied().empty());
  EXPECT_FALSE(table().has_app_manifest());

  std::string staging = "https://" + host_of(build_settings::kStagingOrigin);
  std::string production = "https://" + host_of(build_settings::kProductionOrigin);
  for (const auto& [key, grants] : table().allowed()) {
    std::size_t repeats = key == "plugin:opener|open_url" ? 2 : 1;
    ASSERT_EQ(grants.size(), 3 * repeats) << key;
    for (std::size_t i = 0; i < grants.size(); ++i) {
      const CommandGrant& g = grants[i];
      ASSERT_EQ(g.windows.size(), 1u);
      EXPECT_EQ(g.windows[0].source, "main");
      EXPECT_TRUE(g.webviews.empty());
      EXPECT_FALSE(g.scope_id.has_value());
      switch (i % 3) {
        case 0: EXPECT_TRUE(g.is_local()) << key; break;
        case 1: EXPECT_EQ(g.remote->source, staging) << key; break;
        case 2: EXPECT_EQ(g.remote->source, production) << key; break;
      }
    }
  }
}

TEST(PermissionTable, LeavesSeventySixCommandsUngranted) {
  std::set<std::string> ungranted;
  for (const auto& manifest : permission_manifests()) {
    for (const auto& permission : manifest.permissions) {
      for (const auto& command : permission.commands_allowed) {
        std::string key = "plugin:" + manifest.component + "|" + command;
        if (!table().allowed().contains(key)) ungranted.insert(key);
      }
    }
  }
  EXPECT_EQ(ungranted.size(), 76u);
  for (const char* key : {"plugin:window|close", "plugin:window|start_dragging", "plugin:log|log",
                          "plugin:opener|open_path", "plugin:deep-link|register", "plugin:webview|print",
                          "plugin:app|app_hide"}) {
    EXPECT_TRUE(ungranted.contains(key)) << key;
  }
}

TEST(PermissionTable, OpenerGlobalScopeAllowsMailPhoneAndWeb) {
  const ScopeLists* scope = table().global_scope("opener");
  ASSERT_NE(scope, nullptr);
  EXPECT_EQ(boost::json::serialize(boost::json::value_from(scope->allow)),
            R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])");
  EXPECT_TRUE(scope->deny.empty());
  EXPECT_EQ(table().global_scope("window"), nullptr);
}

// Resolves a call from the main window and web view of a page at `origin` (null: local).
std::optional<std::vector<const CommandGrant*>> resolve_from(std::string_view key, const char* origin,
                                                             std::string_view window = "main",
                                                             std::string_view webview = "main") {
  if (!origin) return table().resolve(key, window, webview, CallOrigin::local());
  auto url = url::Url::parse(origin);
  if (!url) return std::nullopt;  // an origin that does not parse is never granted
  return table().resolve(key, window, webview, CallOrigin::remote(*url));
}

TEST(PermissionTable, RemoteOriginMustBeHttpsOnExactlyTheHost) {
  const std::string h = host_of(build_settings::kProductionOrigin);
  struct Case {
    std::string origin;
    bool allowed;
  };
  std::vector<Case> cases = {
      {"https://" + h, true},
      {"https://" + h + "/", true},
      {"https://" + h + ":8443/any/path?q#f", true},
      {"https://" + h + "/tasks/today?desktop=1#top", true},
      {"HTTPS://" + [&] { std::string u = h; for (auto& c : u) c = static_cast<char>(std::toupper(c)); return u; }(), true},
      {"https://" + h + ".", false},
      {"http://" + h, false},
      {"wss://" + h, false},
      {"https://sub." + h, false},
      {"https://" + h + ".evil.example", false},
      {"https://evil.example/" + h, false},
      {"https://" + h + "@evil.example", false},
      {"https://" + h + ":443@evil.example", false},
      {"https://user:pass@evil.example:443/" + h, false},
      {"https://evil.example?" + h, false},
      {"https://evil.example#" + h, false},
      {"https://" + h.substr(0, h.size() - 1), false},
      {"https://x" + h, false},
      {"https://" + h + "%2Eevil.example", false},
      {"shell://localhost.evil", false},
      {"shell://localhost", false},
      {"https://" + h + ":99999", false},
      {"https://" + std::string(70000, 'a') + "." + h, false},
      {"https://\xff\xfe" + h, false},
      {"not a url", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_from("plugin:app|version", c.origin.c_str()).has_value(), c.allowed) << c.origin;
  }
}

TEST(PermissionTable, LabelsContextsAndKeys) {
  std::string production(build_settings::kProductionOrigin);
  std::string staging(build_settings::kStagingOrigin);
  // The local page is granted what the hosted page is.
  for (const std::string& key : kGrantedKeys) {
    EXPECT_TRUE(resolve_from(key, nullptr).has_value()) << key;
    EXPECT_TRUE(resolve_from(key, production.c_str()).has_value()) << key;
    EXPECT_TRUE(resolve_from(key, staging.c_str()).has_value()) << key;
  }
  EXPECT_FALSE(resolve_from("plugin:window|close", production.c_str()));
  EXPECT_FALSE(resolve_from("plugin:log|log", production.c_str()));
  EXPECT_FALSE(resolve_from("plugin:app|Version", production.c_str()));
  EXPECT_FALSE(resolve_from("plugin:app|version ", production.c_str()));
  EXPECT_TRUE(resolve_from("plugin:tray|new", production.c_str()));
  for (const char* label : {"Main", "main2", "mai", "", "*", "main/x"}) {
    EXPECT_FALSE(resolve_from("plugin:app|version", production.c_str(), label, label)) << label;
    EXPECT_FALSE(resolve_from("plugin:app|version", nullptr, label, label)) << label;
  }
  // Window patterns are consulted when no web-view pattern matches.
  EXPECT_TRUE(resolve_from("plugin:app|version", production.c_str(), "main", "other"));

  auto open_url = resolve_from("plugin:opener|open_url", production.c_str());
  ASSERT_TRUE(open_url);
  EXPECT_EQ(open_url->size(), 2u);
  EXPECT_EQ((*open_url)[0]->remote->source, "https://" + host_of(production));
  EXPECT_EQ(resolve_from("plugin:opener|open_url", nullptr)->size(), 2u);
  EXPECT_EQ(resolve_from("plugin:window|title", staging.c_str())->size(), 1u);
}

TEST(PermissionTable, DeniedEntriesWinAndUnknownPermissionsFail) {
  Capability capability{.windows = {"main"}, .webviews = {}, .local = true, .remote_urls = {},
                        .permissions = {"core:window:allow-title", "core:window:deny-title", "core:app:default"}};
  auto built = PermissionTable::from_capability(permission_manifests(), capability);
  ASSERT_TRUE(built.has_value()) << built.error();
  EXPECT_FALSE(built->resolve("plugin:window|title", "main", "main", CallOrigin::local()));
  EXPECT_TRUE(built->resolve("plugin:app|name", "main", "main", CallOrigin::local()));

  capability.permissions = {"core:window:allow-nothing"};
  EXPECT_FALSE(PermissionTable::from_capability(permission_manifests(), capability).has_value());
  capability.permissions = {"core:default"};
  capability.windows = {"[main"};
  auto bad_glob = PermissionTable::from_capability(permission_manifests(), capability);
  ASSERT_FALSE(bad_glob.has_value());
  EXPECT_EQ(bad_glob.error().rfind("Pattern syntax error near position ", 0), 0u) << bad_glob.error();
}

TEST(RemotePattern, AdjustmentsMakeMissingComponentsWildcards) {
  auto pattern = compile_remote_pattern("https://example.com");
  ASSERT_TRUE(pattern.has_value()) << pattern.error();
  for (const char* url : {"https://example.com", "https://example.com:1/a/b?c=d#e", "https://u:p@example.com/"}) {
    EXPECT_TRUE(pattern->test(*url::Url::parse(url))) << url;
  }
  auto with_path = compile_remote_pattern("https://example.com/app/*");
  ASSERT_TRUE(with_path.has_value()) << with_path.error();
  EXPECT_TRUE(with_path->test(*url::Url::parse("https://example.com/app/x?y#z")));
  EXPECT_FALSE(with_path->test(*url::Url::parse("https://example.com/other")));
  EXPECT_FALSE(compile_remote_pattern("https://(").has_value());
}

TEST(PermissionTable, RefusalText) {
  EXPECT_EQ(acl_refusal("plugin:window|close"), "Command plugin:window|close not allowed by ACL");
}

}  // namespace
}  // namespace tarvelo::context
