/*
 * Compiles a capability against the permission manifests into a table keyed by
 * "plugin:component|command" and answers per-call permission checks from it. from_capability
 * expands each permission reference, sets recursively, and files one copy of every page-context
 * grant under each allowed or denied command, while scope values gather per component. resolve
 * refuses any denied command outright and filters the allowed grants by call origin and by window
 * or web view label. The table is filled only inside from_capability and is read-only afterwards.
 */
#include "context/permissions/permission_table.h"

#include <set>

namespace tarvelo::context {
namespace {

struct Reference {
  std::string manifest;
  std::string name;
};

// "core:path:default" -> {"core:path", "default"}; a bare name stays in `current`.
Reference split_reference(std::string_view text, std::string_view current) {
  // Splits at the last colon, so "core:default" names set "default" of "core", and
  // "opener:allow-open-url" names a permission of "opener".
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return {std::string(current), std::string(text)};
  return {std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
}

const PermissionManifest* find_manifest(const std::vector<PermissionManifest>& manifests, std::string_view name) {
  for (const auto& manifest : manifests) {
    if (manifest.name == name) return &manifest;
  }
  return nullptr;
}

// Pointers into the manifests vector, valid only while that vector is.
struct ResolvedPermission {
  const PermissionManifest* manifest;
  const Permission* permission;
};

// Expands a permission or set reference into permissions, sets recursively.
std::expected<void, std::string> expand(const std::vector<PermissionManifest>& manifests, const Reference& ref,
                                        std::vector<ResolvedPermission>& out, std::set<std::string>& active_sets) {
  const PermissionManifest* manifest = find_manifest(manifests, ref.manifest);
  if (!manifest) return std::unexpected("unknown permission manifest `" + ref.manifest + "`");
  // A name equal to the manifest's default set identifier is a set to expand; anything else must
  // be one of its permissions.
  if (ref.name == manifest->default_set.identifier) {
    std::string key = ref.manifest + ":" + ref.name;
    // active_sets holds the sets on the current expansion path; meeting one again on that path is
    // a cycle and an error.
    if (!active_sets.insert(key).second) return std::unexpected("permission set `" + key + "` includes itself");
    for (const std::string& member : manifest->default_set.members) {
      // Bare member names resolve in the set's own manifest; the first failing member stops the
      // whole expansion.
      if (auto r = expand(manifests, split_reference(member, manifest->name), out, active_sets); !r) return r;
    }
    // Leaving the path removes the set, so reaching it again through another branch expands it
    // again and repeats its permissions in out.
    active_sets.erase(key);
    return {};
  }
  const Permission* permission = manifest->find(ref.name);
  if (!permission) return std::unexpected("unknown permission `" + ref.manifest + ":" + ref.name + "`");
  out.push_back({manifest, permission});
  return {};
}

// The first glob that fails to compile aborts with that pattern's error; each compiled pattern
// keeps its source text.
std::expected<std::vector<LabelPattern>, std::string> compile_labels(const std::vector<std::string>& texts) {
  std::vector<LabelPattern> out;
  for (const std::string& text : texts) {
    auto pattern = glob::Pattern::compile(text);
    if (!pattern) return std::unexpected(pattern.error());
    out.push_back({text, std::move(*pattern)});
  }
  return out;
}

bool any_matches(const std::vector<LabelPattern>& patterns, std::string_view label) {
  for (const LabelPattern& p : patterns) {
    if (p.pattern.matches(label)) return true;
  }
  return false;
}

// Uses the component, not the manifest name: "set_title" of "core:window" becomes
// "plugin:window|set_title".
std::string command_key(std::string_view component, std::string_view command) {
  return "plugin:" + std::string(component) + "|" + std::string(command);
}

}  // namespace

// Only unset or empty components are widened to "*", and a lone "/" pathname too; protocol and
// hostname stay as written, so a scheme and host alone match every path, query, fragment, port and
// credential on that host.
std::expected<urlpattern::UrlPattern, std::string> compile_remote_pattern(std::string_view text) {
  auto init = urlpattern::UrlPattern::parse_constructor_string(text);
  if (!init) return std::unexpected(init.error());
  auto given = [](const std::optional<std::string>& component) { return component && !component->empty(); };
  if (!given(init->search)) init->search = "*";
  if (!given(init->hash)) init->hash = "*";
  if (!given(init->pathname) || *init->pathname == "/") init->pathname = "*";
  if (!given(init->username)) init->username = "*";
  if (!given(init->password)) init->password = "*";
  if (!given(init->port)) init->port = "*";
  auto pattern = urlpattern::UrlPattern::create(*init);
  if (!pattern) return std::unexpected(pattern.error());
  return std::move(*pattern);
}

std::string acl_refusal(std::string_view command_key) {
  return "Command " + std::string(command_key) + " not allowed by ACL";
}

std::expected<PermissionTable, std::string> PermissionTable::from_capability(
    const std::vector<PermissionManifest>& manifests, const Capability& capability) {
  auto windows = compile_labels(capability.windows);
  if (!windows) return std::unexpected(windows.error());
  auto webviews = compile_labels(capability.webviews);
  if (!webviews) return std::unexpected(webviews.error());

  // The page contexts the capability grants, each a grant template.
  std::vector<CommandGrant> contexts;
  // The label patterns are copied into every context grant, so each grant is self-contained.
  if (capability.local) contexts.push_back({std::nullopt, *windows, *webviews, std::nullopt});
  for (const std::string& text : capability.remote_urls) {
    auto pattern = compile_remote_pattern(text);
    if (!pattern) return std::unexpected("invalid remote URL pattern `" + text + "`: " + pattern.error());
    contexts.push_back({RemotePattern{text, std::move(*pattern)}, *windows, *webviews, std::nullopt});
  }

  PermissionTable table;
  for (const std::string& reference : capability.permissions) {
    std::vector<ResolvedPermission> resolved;
    std::set<std::string> active_sets;
    // With an empty current manifest, a reference without a colon names manifest "" and fails as
    // unknown.
    auto ref = split_reference(reference, "");
    if (auto expanded = expand(manifests, ref, resolved, active_sets); !expanded) {
      return std::unexpected(expanded.error());
    }
    // Every allowed or denied command receives one grant per page context; with a local context
    // and two remote origins that is three grants, and a permission reached twice adds them twice.
    for (const auto& [manifest, permission] : resolved) {
      for (const CommandGrant& grant : contexts) {
        for (const std::string& command : permission->commands_allowed) {
          table.allowed_[command_key(manifest->component, command)].push_back(grant);
        }
        for (const std::string& command : permission->commands_denied) {
          table.denied_[command_key(manifest->component, command)].push_back(grant);
        }
      }
      // Scope values are filed per component, not per grant, so they apply whichever context the
      // call comes from.
      if (!permission->scope_allow.empty() || !permission->scope_deny.empty()) {
        ScopeLists& scope = table.global_scopes_[manifest->component];
        scope.allow.insert(scope.allow.end(), permission->scope_allow.begin(), permission->scope_allow.end());
        scope.deny.insert(scope.deny.end(), permission->scope_deny.begin(), permission->scope_deny.end());
      }
    }
  }
  return table;
}

std::optional<std::vector<const CommandGrant*>> PermissionTable::resolve(std::string_view command_key,
                                                                          std::string_view window_label,
                                                                          std::string_view webview_label,
                                                                          CallOrigin origin) const {
  // Any presence in the denied table refuses the command in every context.
  if (!denied_.empty() && denied_.find(command_key) != denied_.end()) return std::nullopt;
  auto entry = allowed_.find(command_key);
  if (entry == allowed_.end()) return std::nullopt;

  std::vector<const CommandGrant*> kept;
  for (const CommandGrant& grant : entry->second) {
    // A local grant matches only calls without a remote URL; a remote grant matches only remote
    // URLs its pattern accepts.
    bool context_matches = grant.is_local()
                               ? origin.remote_url == nullptr
                               : origin.remote_url != nullptr && grant.remote->pattern.test(*origin.remote_url);
    if (!context_matches) continue;
    // A match on either label is enough; an empty label list matches nothing.
    if (any_matches(grant.webviews, webview_label) || any_matches(grant.windows, window_label)) {
      kept.push_back(&grant);
    }
  }
  // Never returns an empty vector; the pointers stay valid while the table lives.
  if (kept.empty()) return std::nullopt;
  return kept;
}

// Null when no granted permission of that component carried scope values.
const ScopeLists* PermissionTable::global_scope(std::string_view component) const {
  auto it = global_scopes_.find(component);
  return it == global_scopes_.end() ? nullptr : &it->second;
}

}  // namespace tarvelo::context
