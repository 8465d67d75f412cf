#include "shell/builtin_components.h"

#include <optional>
#include <string>

#include "bridge/page_scripts.h"

#include "shell/commands/app_commands.h"
#include "shell/commands/event_commands.h"
#include "shell/commands/window_commands.h"

namespace tarvelo::shell {
namespace {

// A family whose commands arrive with later work: it only takes part in the store, with
// its start-up script if it has one.
class Family final : public Component {
 public:
  explicit Family(std::string name, std::optional<std::string> script = std::nullopt)
      : name_(std::move(name)), script_(std::move(script)) {}
  std::string_view name() const override { return name_; }
  std::expected<void, std::string> initialize(ComponentServices&, const boost::json::value*) override { return {}; }
  std::optional<std::string> page_script() const override { return script_; }

 private:
  std::string name_;
  std::optional<std::string> script_;
};

}  // namespace

std::vector<std::unique_ptr<Component>> make_builtin_components(const context::AppContext& context) {
  std::vector<std::unique_ptr<Component>> out;
  out.push_back(std::make_unique<Family>("path", bridge::path_family_script()));
  out.push_back(make_event_commands());
  out.push_back(make_window_commands(bridge::window_family_script()));
  out.push_back(make_webview_commands(bridge::webview_family_script()));
  out.push_back(make_app_commands(context));
  for (const char* name : {"resources", "image", "menu"}) out.push_back(std::make_unique<Family>(name));
  return out;
}

std::unique_ptr<Component> make_channel_component() { return std::make_unique<Family>("__SHELL_CHANNEL__"); }

}  // namespace tarvelo::shell
