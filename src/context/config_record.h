#pragma once
// The configuration record: everything the program knows about itself, compiled in.
// Read-only after the context is built; any thread may read it.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/json/value.hpp>

#include "context/window_entry.h"

namespace tarvelo::context {

enum class Pattern { Brownfield };

struct SecurityConfig {
  std::optional<std::string> content_security_policy;
  std::optional<std::string> dev_content_security_policy;
  bool freeze_prototype = false;
  bool dangerous_disable_asset_csp_modification = false;
  bool asset_protocol_enabled = false;
  std::vector<std::string> asset_protocol_scope;
  Pattern pattern = Pattern::Brownfield;
  std::vector<std::string> capabilities;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct AppConfig {
  std::vector<WindowEntry> windows;
  SecurityConfig security;
  std::optional<boost::json::value> tray_icon;
  bool macos_private_api = false;
  bool with_global_api = true;
  bool enable_gtk_app_id = false;
};

struct BuildConfig {
  // The front end is a directory of compiled-in files, not a URL, so the application's
  // own origin is shell://localhost.
  std::string frontend_dist = "../dist";
  bool frontend_is_url = false;
};

struct BundleConfig {
  std::vector<std::string> icons;
  std::optional<std::string> copyright;
  std::optional<std::string> publisher;
  std::optional<std::string> category;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
  std::string macos_minimum_system_version = "10.13";
};

struct ConfigRecord {
  std::optional<std::string> product_name;
  std::optional<std::string> main_binary_name;
  std::optional<std::string> version;
  std::string identifier;
  AppConfig app;
  BuildConfig build;
  BundleConfig bundle;
  std::unordered_map<std::string, boost::json::value> plugins;

  // A component's settings; nothing (not an empty object) when it has no entry.
  const boost::json::value* plugin_settings(std::string_view component) const;
};

}  // namespace tarvelo::context
