#pragma once
// The command permission table: which commands a page may call, from which windows and
// web views and page origins, and the scope values that travel with them. Built once with
// the context and read-only afterwards; `resolve` may be called from any thread.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "context/permissions/manifests.h"
#include "support/patterns/glob.h"
#include "support/patterns/url_pattern.h"
#include "support/url/url.h"

namespace tarvelo::context {

struct LabelPattern {
  std::string source;
  glob::Pattern pattern;
};

struct RemotePattern {
  std::string source;
  urlpattern::UrlPattern pattern;
};

struct CommandGrant {
  std::optional<RemotePattern> remote;  // absent: the grant is for the local origin
  std::vector<LabelPattern> windows;
  std::vector<LabelPattern> webviews;
  std::optional<std::uint64_t> scope_id;  // no permission of these manifests has a command scope

  bool is_local() const { return !remote.has_value(); }
};

struct ScopeLists {
  std::vector<boost::json::value> allow;
  std::vector<boost::json::value> deny;
};

// Where a call comes from: the application's own origin, or a remote page URL.
struct CallOrigin {
  const url::Url* remote_url = nullptr;  // null for the local origin
  static CallOrigin local() { return {}; }
  static CallOrigin remote(const url::Url& url) { return {&url}; }
};

// One grant of permissions to windows and web views in some page contexts.
struct Capability {
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  bool local = true;
  std::vector<std::string> remote_urls;  // URL-pattern texts
  // "manifest:permission" or "manifest:set" ("core:default", "opener:allow-open-url").
  std::vector<std::string> permissions;
};

using GrantMap = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

class PermissionTable {
 public:
  // The table that granting `capability` from `manifests` yields. Fails when a pattern
  // does not parse or a permission is unknown.
  static std::expected<PermissionTable, std::string> from_capability(const std::vector<PermissionManifest>& manifests,
                                                                    const Capability& capability);

  // The grants that let this call through, in table order; nothing when none does.
  std::optional<std::vector<const CommandGrant*>> resolve(std::string_view command_key, std::string_view window_label,
                                                          std::string_view webview_label, CallOrigin origin) const;

  const ScopeLists* global_scope(std::string_view component) const;
  bool has_app_manifest() const { return has_app_manifest_; }

  const GrantMap& allowed() const { return allowed_; }
  const GrantMap& denied() const { return denied_; }

 private:
  GrantMap allowed_;
  GrantMap denied_;
  std::map<std::string, ScopeLists, std::less<>> global_scopes_;
  bool has_app_manifest_ = false;
};

// Parses a remote-origin pattern: a URL-pattern constructor string in which an absent or
// empty search or hash, and an absent, empty or "/" pathname, match anything, as do an
// absent user name, password and port.
std::expected<urlpattern::UrlPattern, std::string> compile_remote_pattern(std::string_view text);

// The text a refused call receives: "Command {command} not allowed by ACL".
std::string acl_refusal(std::string_view command_key);

}  // namespace tarvelo::context
