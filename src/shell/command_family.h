#pragma once
// A component made of a table of commands. Main thread.

#include <string>
#include <string_view>
#include <vector>

#include "bridge/command_table.h"
#include "shell/component.h"

namespace tarvelo::shell {

class CommandFamily : public Component {
 public:
  CommandFamily(std::string name, std::vector<bridge::Command> commands)
      : name_(std::move(name)), commands_(std::move(commands)) {}

  std::string_view name() const override { return name_; }
  std::expected<void, std::string> initialize(ComponentServices&, const boost::json::value*) override { return {}; }
  bool handle_command(bridge::Invocation& call) override { return bridge::run_command(commands_, call); }

  // The names of the table's commands, in declaration order. Any thread.
  std::vector<std::string_view> command_names() const {
    std::vector<std::string_view> names;
    names.reserve(commands_.size());
    for (const bridge::Command& command : commands_) names.push_back(command.name);
    return names;
  }

 private:
  std::string name_;
  std::vector<bridge::Command> commands_;
};

}  // namespace tarvelo::shell
