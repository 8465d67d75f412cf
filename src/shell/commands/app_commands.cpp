#include "shell/commands/app_commands.h"

#include "shell/command_family.h"
#include "shell/commands/bundle_type.h"

namespace tarvelo::shell {
namespace {

using bridge::command;
using bridge::CommandResult;
using bridge::Invocation;
using bridge::Run;
namespace json = boost::json;

}  // namespace

std::unique_ptr<Component> make_app_commands(const context::AppContext& context) {
  std::string name = context.config.product_name.value_or(context.package.name);
  std::string version = context.package.version.to_string();
  std::string identifier = context.config.identifier;
  std::vector<bridge::Command> commands = {
      command<>("name", Run::Async, {}, [name](Invocation&) -> CommandResult { return json::value(name); }),
      command<>("version", Run::Async, {}, [version](Invocation&) -> CommandResult { return json::value(version); }),
      command<>("shell_version", Run::Async, {},
                [](Invocation&) -> CommandResult { return json::value(kShellVersion); }),
      command<>("identifier", Run::Async, {},
                [identifier](Invocation&) -> CommandResult { return json::value(identifier); }),
      command<>("bundle_type", Run::Async, {},
                [](Invocation&) -> CommandResult {
                  auto type = recorded_bundle_type();
                  return type ? json::value(*type) : json::value(nullptr);
                }),
      command<>("supports_multiple_windows", Run::Async, {},
                [](Invocation&) -> CommandResult { return json::value(true); }),
  };
  // register_listener and remove_listener are granted but left out: listeners of the
  // application family exist on mobile systems only, so a call gets "Command … not found"
  // from dispatch whatever its arguments, without any being read.
  return std::make_unique<CommandFamily>("app", std::move(commands));
}

}  // namespace tarvelo::shell
