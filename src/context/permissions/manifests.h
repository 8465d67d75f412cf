#pragma once
// The permission manifests of the components: which permissions exist, what each allows
// or denies, and each manifest's default set. Carried for completeness and used to derive
// the permission table; nothing consults them while the program runs. Any thread.

#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

namespace tarvelo::context {

struct Permission {
  std::string identifier;             // "allow-title"
  std::vector<std::string> commands_allowed;
  std::vector<std::string> commands_denied;
  std::vector<boost::json::value> scope_allow;
  std::vector<boost::json::value> scope_deny;
};

struct PermissionSet {
  std::string identifier;            // "default"
  std::vector<std::string> members;  // permission identifiers, or "manifest:set" references
};

struct PermissionManifest {
  std::string name;       // "core:window", "opener"
  std::string component;  // the component whose commands it governs ("window", "opener")
  PermissionSet default_set;
  std::vector<Permission> permissions;  // in identifier order

  const Permission* find(std::string_view identifier) const;
};

// All manifests, by name in ascending order.
const std::vector<PermissionManifest>& permission_manifests();

// The command name in a permission identifier: "set-icon" -> "set_icon".
std::string command_of_permission(std::string_view kebab);

}  // namespace tarvelo::context
