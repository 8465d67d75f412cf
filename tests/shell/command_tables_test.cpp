// Each command table against its family's permission manifest: a family may declare only
// commands its manifest knows, and must have every command the manifest's default set
// grants, except the few that are left out on purpose.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "context/build_settings.h"
#include "context/built_context.h"
#include "deeplink/deeplink_component.h"
#include "opener/opener_component.h"
#include "shell/builtin_components.h"
#include "shell/command_family.h"
#include "shell/commands/test_commands.h"

namespace tarvelo::shell {
namespace {

using Names = std::set<std::string, std::less<>>;

// Granted commands that a family leaves out, so that a call is answered "Command … not
// found" before any argument is read: listeners of the application family, activities and
// scenes of windows, and the web inspector, which this program does not carry.
const std::map<std::string, Names, std::less<>> kLeftOut = {
    {"app", {"register_listener", "remove_listener"}},
    {"window", {"activity_name", "scene_identifier"}},
    {"webview", {"internal_toggle_devtools"}},
};

// What the check found wrong with one family's table, one text per problem.
std::vector<std::string> table_problems(std::string_view family, const std::vector<std::string_view>& table,
                                        const std::vector<context::PermissionManifest>& manifests,
                                        const Names& left_out) {
  auto manifest = std::find_if(manifests.begin(), manifests.end(),
                               [&](const context::PermissionManifest& m) { return m.component == family; });
  if (manifest == manifests.end()) return {std::string(family) + " has no permission manifest"};

  Names known, granted;
  for (const context::Permission& permission : manifest->permissions) {
    known.insert(permission.commands_allowed.begin(), permission.commands_allowed.end());
    known.insert(permission.commands_denied.begin(), permission.commands_denied.end());
  }
  for (const std::string& member : manifest->default_set.members) {
    if (const context::Permission* permission = manifest->find(member)) {
      granted.insert(permission->commands_allowed.begin(), permission->commands_allowed.end());
    }
  }
  const Names declared(table.begin(), table.end());

  std::vector<std::string> problems;
  const std::string name(family);
  for (const std::string& command : declared) {
    if (!known.contains(command)) {
      problems.push_back(name + " declares " + command + ", which " + manifest->name + " does not know");
    }
    if (left_out.contains(command)) problems.push_back(name + " declares " + command + ", which it should leave out");
  }
  for (const std::string& command : granted) {
    if (!declared.contains(command) && !left_out.contains(command)) {
      problems.push_back(manifest->name + " grants " + command + ", which " + name + " lacks");
    }
  }
  for (const std::string& command : left_out) {
    if (!granted.contains(command)) {
      problems.push_back(command + " is left out of " + name + ", but " + manifest->name + " does not grant it");
    }
  }
  return problems;
}

// Every component the start-up sequence registers.
std::vector<std::unique_ptr<Component>> registered_components() {
  std::vector<std::unique_ptr<Component>> all = make_builtin_components(context::built_context());
  all.push_back(make_channel_component());
  all.push_back(opener::make_component({}));
  all.push_back(deeplink::make_component());
  if constexpr (context::build_settings::kTestCommands) all.push_back(make_test_commands());
  return all;
}

const Names& left_out_of(std::string_view family) {
  static const Names none;
  auto it = kLeftOut.find(family);
  return it == kLeftOut.end() ? none : it->second;
}

TEST(CommandTables, TheCheckFindsEachKindOfMismatch) {
  const auto& manifests = context::permission_manifests();
  const std::vector<std::string_view> app = {"name", "version", "shell_version", "identifier", "bundle_type",
                                             "supports_multiple_windows"};
  auto with = [&](std::string_view extra) {
    auto table = app;
    table.push_back(extra);
    return table;
  };
  auto without = [&](std::string_view missing) {
    auto table = app;
    std::erase(table, missing);
    return table;
  };
  struct Case {
    std::string family;
    std::vector<std::string_view> table;
    Names left_out;
    std::vector<std::string> problems;
  };
  const Names listeners = left_out_of("app");
  const Case cases[] = {
      {"app", app, listeners, {}},
      {"app", with("quit"), listeners, {"app declares quit, which core:app does not know"}},
      // Known to the manifest but not granted: a table may have it.
      {"app", with("app_hide"), listeners, {}},
      {"app", without("version"), listeners, {"core:app grants version, which app lacks"}},
      {"app", app, {}, {"core:app grants register_listener, which app lacks",
                        "core:app grants remove_listener, which app lacks"}},
      {"app", with("register_listener"), listeners, {"app declares register_listener, which it should leave out"}},
      {"app", app, {"register_listener", "remove_listener", "app_show"},
       {"app_show is left out of app, but core:app does not grant it"}},
      {"nowhere", {"anything"}, {}, {"nowhere has no permission manifest"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table_problems(c.family, c.table, manifests, c.left_out), c.problems)
        << c.family << " with " << c.table.size() << " commands";
  }
}

TEST(CommandTables, EveryRegisteredFamilyMatchesItsManifest) {
  std::vector<std::string> checked;
  for (const auto& component : registered_components()) {
    const auto* family = dynamic_cast<const CommandFamily*>(component.get());
    if (family == nullptr) continue;  // its commands are not declared as a table
    checked.emplace_back(family->name());
    for (const std::string& problem :
         table_problems(family->name(), family->command_names(), context::permission_manifests(),
                        left_out_of(family->name()))) {
      ADD_FAILURE() << problem;
    }
  }
  EXPECT_NE(std::find(checked.begin(), checked.end(), "app"), checked.end()) << "the app family has a table";
}

TEST(CommandTables, OnlyTrayAndLogHaveManifestsButNoComponent) {
  Names registered;
  for (const auto& component : registered_components()) registered.emplace(component->name());
  Names without_component;
  for (const context::PermissionManifest& manifest : context::permission_manifests()) {
    if (!registered.contains(manifest.component)) without_component.insert(manifest.component);
  }
  // "core" only gathers the default sets of the core families.
  EXPECT_EQ(without_component, (Names{"core", "log", "tray"}));
}

}  // namespace
}  // namespace tarvelo::shell
