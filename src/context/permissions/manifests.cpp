/*
 * Builds the components' permission manifests once from a compact source list and hands out the
 * same sorted vector on every call. Each source command becomes an allow- and a deny- permission
 * in kebab case, the opener manifest also gets a URL-scoped permission, and each manifest's
 * default set is copied as given. build_settings::kTestCommands decides whether the test manifest
 * is included, and the function-local statics make the first build happen once even with
 * concurrent callers.
 */
#include "context/permissions/manifests.h"

#include <algorithm>

#include <boost/json/object.hpp>

#include "context/build_settings.h"

namespace tarvelo::context {
namespace {

// A manifest in the common shape: "allow-" and "deny-" for each of its commands, plus a
// default set.
struct ManifestSource {
  // The manifest name that permission references use, such as "core:window".
  std::string_view name;
  // The component part of command keys; "core:window" governs "window".
  std::string_view component;
  // Command names in snake case; "core" has none and only gathers other manifests' default sets.
  std::vector<std::string_view> commands;
  // Permission identifiers of this manifest, or "manifest:set" references that the permission
  // table expands.
  std::vector<std::string_view> default_members;
};

// Both lists are built on the first call and live for the process, so the returned reference never
// dangles.
const std::vector<ManifestSource>& sources() {
  static const std::vector<ManifestSource> list = {
      {"core", "core", {},
       {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
        "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
        "core:tray:default"}},
      {"core:app", "app",
       {"version", "name", "shell_version", "identifier", "bundle_type", "register_listener", "remove_listener",
        "supports_multiple_windows", "app_hide", "app_show", "default_window_icon", "fetch_data_store_identifiers",
        "remove_data_store", "set_app_theme", "set_dock_visibility"},
       {"allow-version", "allow-name", "allow-shell-version", "allow-identifier", "allow-bundle-type",
        "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows"}},
      {"core:event", "event", {"listen", "unlisten", "emit", "emit_to"},
       {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
      {"core:image", "image", {"new", "from_bytes", "from_path", "rgba", "size"},
       {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
      {"core:menu", "menu",
       {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
        "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled", "set_accelerator",
        "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"},
       {"allow-new", "allow-append", "allow-prepend", "allow-insert", "allow-remove", "allow-remove-at",
        "allow-items", "allow-get", "allow-popup", "allow-create-default", "allow-set-as-app-menu",
        "allow-set-as-window-menu", "allow-text", "allow-set-text", "allow-is-enabled", "allow-set-enabled",
        "allow-set-accelerator", "allow-set-as-windows-menu-for-nsapp", "allow-set-as-help-menu-for-nsapp",
        "allow-is-checked", "allow-set-checked", "allow-set-icon"}},
      {"core:path", "path",
       {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"},
       {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join", "allow-dirname",
        "allow-extname", "allow-basename", "allow-is-absolute"}},
      {"core:resources", "resources", {"close"}, {"allow-close"}},
      {"core:tray", "tray",
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
        "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template", "set_show_menu_on_left_click"},
       {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu",
        "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
        "allow-set-icon-as-template", "allow-set-icon-with-as-template", "allow-set-show-menu-on-left-click"}},
      {"core:webview", "webview",
       {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools",
        "clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
        "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus", "set_webview_position",
        "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_show"},
       {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size", "allow-internal-toggle-devtools"}},
      {"core:window", "window",
       {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
        "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
        "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title", "current_monitor",
        "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position", "theme",
        "is_always_on_top", "activity_name", "scene_identifier", "internal_toggle_maximize",
        "center", "close", "create", "destroy", "hide", "maximize", "minimize", "request_user_attention",
        "set_always_on_bottom", "set_always_on_top", "set_background_color", "set_badge_count", "set_badge_label",
        "set_closable", "set_content_protected", "set_cursor_grab", "set_cursor_icon", "set_cursor_position",
        "set_cursor_visible", "set_decorations", "set_effects", "set_enabled", "set_focus", "set_focusable",
        "set_fullscreen", "set_icon", "set_ignore_cursor_events", "set_max_size", "set_maximizable",
        "set_min_size", "set_minimizable", "set_overlay_icon", "set_position", "set_progress_bar",
        "set_resizable", "set_shadow", "set_simple_fullscreen", "set_size", "set_size_constraints",
        "set_skip_taskbar", "set_theme", "set_title", "set_title_bar_style", "set_visible_on_all_workspaces",
        "show", "start_dragging", "start_resize_dragging", "toggle_maximize", "unmaximize", "unminimize"},
       {"allow-get-all-windows", "allow-scale-factor", "allow-inner-position", "allow-outer-position",
        "allow-inner-size", "allow-outer-size", "allow-is-fullscreen", "allow-is-minimized", "allow-is-maximized",
        "allow-is-focused", "allow-is-decorated", "allow-is-resizable", "allow-is-maximizable",
        "allow-is-minimizable", "allow-is-closable", "allow-is-visible", "allow-is-enabled", "allow-title",
        "allow-current-monitor", "allow-primary-monitor", "allow-monitor-from-point", "allow-available-monitors",
        "allow-cursor-position", "allow-theme", "allow-is-always-on-top", "allow-activity-name",
        "allow-scene-identifier", "allow-internal-toggle-maximize"}},
      {"deep-link", "deep-link", {"get_current", "is_registered", "register", "unregister"}, {"allow-get-current"}},
      {"log", "log", {"log"}, {"allow-log"}},
      {"opener", "opener", {"open_url", "open_path", "reveal_item_in_dir"},
       {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}},
  };
  // The same list with the test component's manifest appended; the final order comes from the sort
  // in permission_manifests.
  static const std::vector<ManifestSource> with_test = [] {
    auto out = list;
    out.push_back({"test", "test", {"echo", "hold", "channel", "wait", "pending"},
                   {"allow-echo", "allow-hold", "allow-channel", "allow-wait", "allow-pending"}});
    return out;
  }();
  // A build-time constant picks the list; both statics are initialized on the first call, but only
  // one is returned.
  return build_settings::kTestCommands ? with_test : list;
}

// Only underscores change: "from_bytes" becomes "from-bytes".
std::string kebab_of(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

PermissionManifest build(const ManifestSource& source) {
  PermissionManifest manifest;
  manifest.name = std::string(source.name);
  manifest.component = std::string(source.component);
  // Named "default" because the permission table treats a reference whose name equals the default
  // set's identifier as a set to expand.
  manifest.default_set.identifier = "default";
  // Members are copied as written and not checked here; an unknown reference fails only when a
  // capability expands it.
  manifest.default_set.members.assign(source.default_members.begin(), source.default_members.end());
  for (std::string_view command : source.commands) {
    // Each command yields two scope-free permissions; for "from_bytes", "allow-from-bytes" allows
    // it and "deny-from-bytes" denies it, so a manifest with n commands has 2n of them before any
    // extra.
    manifest.permissions.push_back({"allow-" + kebab_of(command), {std::string(command)}, {}, {}, {}});
    manifest.permissions.push_back({"deny-" + kebab_of(command), {}, {std::string(command)}, {}, {}});
  }
  // Only the opener gets a permission without commands: it makes nothing callable and only
  // contributes URL scope entries.
  if (source.name == "opener") {
    // The URLs a page may open with the default program.
    Permission urls{"allow-default-urls", {}, {}, {}, {}};
    // Each pattern becomes an object {"url": pattern}; in the permission table these land in the
    // opener component's global scope.
    for (const char* pattern : {"mailto:*", "tel:*", "http://*", "https://*"}) {
      urls.scope_allow.push_back(boost::json::object{{"url", pattern}});
    }
    manifest.permissions.push_back(std::move(urls));
  }
  // Sorting keeps the header's identifier-order rule, which places the added "allow-default-urls"
  // ahead of the generated "allow-open-path".
  std::sort(manifest.permissions.begin(), manifest.permissions.end(),
            [](const Permission& a, const Permission& b) { return a.identifier < b.identifier; });
  return manifest;
}

}  // namespace

// Linear search by exact identifier; null when the manifest lacks it, which the permission table
// reports as an unknown permission.
const Permission* PermissionManifest::find(std::string_view identifier) const {
  for (const Permission& permission : permissions) {
    if (permission.identifier == identifier) return &permission;
  }
  return nullptr;
}

// Sorted by plain string comparison, so "core" precedes "core:app" and "deep-link" follows every
// core manifest; lookups by name elsewhere scan and do not rely on this order.
const std::vector<PermissionManifest>& permission_manifests() {
  static const std::vector<PermissionManifest> manifests = [] {
    std::vector<PermissionManifest> out;
    for (const ManifestSource& source : sources()) out.push_back(build(source));
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return out;
  }();
  return manifests;
}

// Replaces every hyphen, so it undoes kebab_of for these command names, none of which contains a
// hyphen; given a whole identifier it keeps the prefix, "allow-set-icon" becoming
// "allow_set_icon".
std::string command_of_permission(std::string_view kebab) {
  std::string out(kebab);
  std::replace(out.begin(), out.end(), '-', '_');
  return out;
}

}  // namespace tarvelo::context
