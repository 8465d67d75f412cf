#include "shell/builtin_components.h"

#include <string>

#include "bridge/channel.h"
#include "bridge/command_table.h"
#include "shell/commands/app_commands.h"

namespace tarvelo::shell {
namespace {

// A family whose commands arrive with later work: it only takes part in the store.
class Family final : public Component {
 public:
  explicit Family(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  std::expected<void, std::string> initialize(ComponentServices&, const boost::json::value*) override { return {}; }

 private:
  std::string name_;
};

}  // namespace

std::vector<std::unique_ptr<Component>> make_builtin_components(const context::AppContext& context) {
  std::vector<std::unique_ptr<Component>> out;
  for (const char* name : {"path", "event", "window", "webview"}) out.push_back(std::make_unique<Family>(name));
  out.push_back(make_app_commands(context));
  for (const char* name : {"resources", "image", "menu"}) out.push_back(std::make_unique<Family>(name));
  return out;
}

std::unique_ptr<Component> make_channel_component() {
  // Hands large channel messages to the pages they were sent to ("fetch"). Every page may
  // call it, whatever the permission table says; a page gets only its own messages.
  class ChannelComponent final : public Component {
   public:
    std::string_view name() const override { return "__SHELL_CHANNEL__"; }
    std::expected<void, std::string> initialize(ComponentServices&, const boost::json::value*) override { return {}; }
    bool handle_command(bridge::Invocation& call) override { return bridge::run_command(commands_, call); }

   private:
    std::vector<bridge::Command> commands_ = {{"fetch", bridge::Run::OnMainThread, bridge::fetch_channel_data}};
  };
  return std::make_unique<ChannelComponent>();
}

}  // namespace tarvelo::shell
