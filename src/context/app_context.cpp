/*
 * Builds the application context from text and constants compiled into the program. build_context
 * checks the main window entry, the package version and the plugin settings in that order, and
 * returns the first failure with a labelled message. It then derives the permission table from the
 * main window's capability and joins everything with the fixed config record.
 */
#include "context/app_context.h"

#include <boost/json/parse.hpp>

#include "context/build_settings.h"
#include "context/generated_texts.h"
#include "support/url/url.h"

namespace tarvelo::context {

const boost::json::value* ConfigRecord::plugin_settings(std::string_view component) const {
  // Returns null for a component with no settings. The pointer refers into `plugins`, so it is
  // valid only while this record lives.
  auto it = plugins.find(std::string(component));
  return it == plugins.end() ? nullptr : &it->second;
}

ContextSources compiled_in_sources() {
  return {generated::main_window_json, "1.0.0", generated::plugin_settings_json, build_settings::kProductionOrigin,
          build_settings::kStagingOrigin};
}

ConfigRecord fixed_config_record() {
  ConfigRecord config;
  config.product_name = "Tarvelo";
  config.version = "1.0.0";
  config.identifier = std::string(build_settings::kIdentifier);
  config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"};
  return config;
}

Capability main_window_capability(const ContextSources& sources) {
  // The main window may load local content and pages from the staging and production origins.
  // test:default is added only when kTestCommands is set, and that choice is made at compile time.
  Capability capability{
      .windows = {"main"},
      .webviews = {},
      .local = true,
      .remote_urls = {std::string(sources.staging_origin), std::string(sources.production_origin)},
      .permissions = {"core:default", "opener:default", "deep-link:default", "opener:allow-open-url"},
  };
  if constexpr (build_settings::kTestCommands) capability.permissions.push_back("test:default");
  return capability;
}

std::expected<AppContext, std::string> build_context(const ContextSources& sources) {
  auto window = parse_window_entry_text(sources.main_window_json);
  if (!window) return std::unexpected("invalid window entry: " + window.error());
  // An asset URL is accepted as it is. Any other URL must parse with url::Url::parse, or it is
  // reported as not absolute.
  if (!window->url.is_asset && !url::Url::parse(window->url.value)) {
    return std::unexpected("invalid window URL `" + window->url.value + "`: not an absolute URL");
  }

  auto version = semver::parse(sources.version);
  if (!version) return std::unexpected("invalid package version `" + std::string(sources.version) + "`: " + version.error());

  boost::system::error_code ec;
  boost::json::value plugins = boost::json::parse(sources.plugin_settings_json, ec);
  // A parse error reports the parser's message. Valid JSON that is not an object reports "not an
  // object".
  if (ec || !plugins.is_object()) return std::unexpected("invalid plugin settings: " + (ec ? ec.message() : "not an object"));

  // The permission table is built from the same capability that main_window_capability gives, so
  // its origins follow `sources`.
  auto permissions = PermissionTable::from_capability(permission_manifests(), main_window_capability(sources));
  if (!permissions) return std::unexpected("invalid permission table: " + permissions.error());

  ConfigRecord config = fixed_config_record();
  config.app.windows.push_back(std::move(*window));
  // Each top-level member becomes one component's settings, which plugin_settings later looks up.
  for (const auto& member : plugins.get_object()) {
    config.plugins.emplace(std::string(member.key()), member.value());
  }

  // The pattern name matches the one the page scripts receive in the pattern template.
  return AppContext{
      .config = std::move(config),
      .assets = Assets(embedded_assets()),
      .default_window_icon = {reinterpret_cast<const std::uint8_t*>(generated::default_window_icon.data()),
                              generated::default_window_icon.size()},
      .package = PackageInfo{.name = "Tarvelo",
                             .version = std::move(*version),
                             .authors = "you",
                             .description = "A desktop shell for a to-do web application",
                             .internal_name = "app"},
      .pattern = "brownfield",
      .manifests = &permission_manifests(),
      .permissions = std::move(*permissions),
  };
}

}  // namespace tarvelo::context
