#include "shell/commands/test_commands.h"

#include "shell/command_family.h"

namespace tarvelo::shell {

std::unique_ptr<Component> make_test_commands() {
  using bridge::CommandResult;
  using bridge::Invocation;
  return std::make_unique<CommandFamily>(
      "test", std::vector<bridge::Command>{bridge::command<>("echo", bridge::Run::Async, {},
                                                             [](Invocation& call) -> CommandResult {
                                                               if (auto* raw = std::get_if<bridge::RawBytes>(&call.body())) {
                                                                 return bridge::RawBytes{raw->bytes};
                                                               }
                                                               return std::get<boost::json::value>(call.body());
                                                             })});
}

}  // namespace tarvelo::shell
