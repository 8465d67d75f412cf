#pragma once
// The compiled-in application context: built once at start, read-only afterwards, and
// shared by reference for the life of the process. Any thread may read it.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "context/assets.h"
#include "context/config_record.h"
#include "context/permissions/manifests.h"
#include "context/permissions/permission_table.h"
#include "support/semver.h"

namespace tarvelo::context {

struct PackageInfo {
  std::string name;
  semver::Version version;
  std::string authors;
  std::string description;
  std::string internal_name;
};

struct AppContext {
  ConfigRecord config;
  Assets assets;
  std::span<const std::uint8_t> default_window_icon;  // 32 x 32 RGBA, row order
  PackageInfo package;
  std::string pattern;  // "brownfield"
  const std::vector<PermissionManifest>* manifests = nullptr;
  PermissionTable permissions;
};

inline constexpr int kIconSize = 32;

// The compiled-in texts that building the context parses. Tests may substitute them.
struct ContextSources {
  std::string_view main_window_json;  // the main window's entry, JSON form
  std::string_view version;           // package version, semver
  std::string_view plugin_settings_json;
  std::string_view production_origin;  // the remote patterns are these origins' texts
  std::string_view staging_origin;
};

// What the main window is granted: the default sets of the core, opener and deep-link
// manifests and the opener's "allow-open-url", locally and from the two web-app origins.
Capability main_window_capability(const ContextSources& sources);

ContextSources compiled_in_sources();

// The configuration record's compiled-in values that need no parsing: the record without
// its window entries and plugin settings, which building the context adds. The entry
// point reads the application identifier from it before the context exists.
ConfigRecord fixed_config_record();

// Builds the whole context. An error means a compiled-in text is malformed.
std::expected<AppContext, std::string> build_context(const ContextSources& sources = compiled_in_sources());

}  // namespace tarvelo::context
