#include "shell/commands/test_commands.h"

#include <utility>
#include <vector>

#include "shell/command_family.h"

namespace tarvelo::shell {
namespace {

using bridge::CommandResult;
using bridge::Invocation;

// Test builds only. "echo" answers with what it was sent. "hold" answers the same, but
// only once the main frame starts a navigation whose URL contains "release-held": tests
// use it to have a reply arrive while the web view is between two documents.
class TestCommands final : public Component {
 public:
  TestCommands() {
    commands_.push_back(bridge::command<>("echo", bridge::Run::Async, {}, [](Invocation& call) -> CommandResult {
      return echo(call);
    }));
    commands_.push_back(bridge::Command{"hold", bridge::Run::OnMainThread,
                                        [this](Invocation& call) { held_.push_back(std::move(call)); }});
  }

  std::string_view name() const override { return "test"; }
  std::expected<void, std::string> initialize(ComponentServices&, const boost::json::value*) override { return {}; }
  bool handle_command(Invocation& call) override { return bridge::run_command(commands_, call); }

  bool allow_navigation(std::string_view url) override {
    if (url.find("release-held") != std::string_view::npos) {
      for (Invocation& call : std::exchange(held_, {})) call.finish(echo(call));
    }
    return true;
  }

 private:
  static CommandResult echo(const Invocation& call) {
    if (auto* raw = std::get_if<bridge::RawBytes>(&call.body())) return bridge::RawBytes{raw->bytes};
    return std::get<boost::json::value>(call.body());
  }

  std::vector<bridge::Command> commands_;
  std::vector<Invocation> held_;  // main thread
};

}  // namespace

std::unique_ptr<Component> make_test_commands() { return std::make_unique<TestCommands>(); }

}  // namespace tarvelo::shell
