/*
 * Assembles the built-in command families, in a fixed registration order, and the channel
 * component. WithPageScript wraps an existing component, forwards every call to it and answers
 * only the page script itself. The channel component serves one command, fetch, on the main thread
 * through a single-entry command table.
 */
#include "shell/builtin_components.h"

#include <optional>
#include <string>

#include "bridge/channel.h"
#include "bridge/command_table.h"
#include "bridge/page_scripts.h"

#include "shell/commands/app_commands.h"
#include "shell/commands/event_commands.h"
#include "shell/commands/image_commands.h"
#include "shell/commands/menu_commands.h"
#include "shell/commands/path_commands.h"
#include "shell/commands/window_commands.h"

namespace tarvelo::shell {
namespace {

// A component with a start-up script added to whatever it does itself.
class WithPageScript final : public Component {
 public:
  // Takes ownership of the inner component; all behaviour except the page script is forwarded to
  // it.
  WithPageScript(std::unique_ptr<Component> inner, std::string script)
      : inner_(std::move(inner)), script_(std::move(script)) {}
  std::string_view name() const override { return inner_->name(); }
  std::expected<void, std::string> initialize(ComponentServices& services, const boost::json::value* settings) override {
    return inner_->initialize(services, settings);
  }
  void on_run_event(RunEvent& event) override { inner_->on_run_event(event); }
  // Replaces whatever page script the inner component would give with the one supplied here.
  std::optional<std::string> page_script() const override { return script_; }
  bool allow_navigation(std::string_view url) override { return inner_->allow_navigation(url); }
  bool handle_command(bridge::Invocation& call) override { return inner_->handle_command(call); }

 private:
  std::unique_ptr<Component> inner_;
  std::string script_;
};

std::unique_ptr<Component> with_page_script(std::unique_ptr<Component> inner, std::string script) {
  return std::make_unique<WithPageScript>(std::move(inner), std::move(script));
}

}  // namespace

std::vector<std::unique_ptr<Component>> make_builtin_components(const context::AppContext& context) {
  std::vector<std::unique_ptr<Component>> out;
  // Only the path family is wrapped; the window and webview families take their scripts through
  // their own factories.
  out.push_back(with_page_script(make_path_commands(), bridge::path_family_script()));
  out.push_back(make_event_commands());
  out.push_back(make_window_commands(bridge::window_family_script()));
  out.push_back(make_webview_commands(bridge::webview_family_script()));
  out.push_back(make_app_commands(context));
  out.push_back(make_resources_commands());
  out.push_back(make_image_commands());
  out.push_back(make_menu_commands());
  return out;
}

// Each call builds a fresh component holding its own command table.
std::unique_ptr<Component> make_channel_component() {
  // Hands large channel messages to the pages they were sent to ("fetch"). Every page may
  // call it, whatever the permission table says; a page gets only its own messages.
  class ChannelComponent final : public Component {
   public:
    std::string_view name() const override { return "__SHELL_CHANNEL__"; }
    std::expected<void, std::string> initialize(ComponentServices&, const boost::json::value*) override { return {}; }
    bool handle_command(bridge::Invocation& call) override { return bridge::run_command(commands_, call); }

   private:
    // fetch runs on the main thread, unlike the asynchronous event commands.
    std::vector<bridge::Command> commands_ = {{"fetch", bridge::Run::OnMainThread, bridge::fetch_channel_data}};
  };
  return std::make_unique<ChannelComponent>();
}

}  // namespace tarvelo::shell
