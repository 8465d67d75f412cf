#include "shell/builtin_components.h"

#include <string>

#include "shell/commands/app_commands.h"
#include "shell/commands/window_commands.h"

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
  for (const char* name : {"path", "event"}) out.push_back(std::make_unique<Family>(name));
  out.push_back(make_window_commands());
  out.push_back(make_webview_commands());
  out.push_back(make_app_commands(context));
  for (const char* name : {"resources", "image", "menu"}) out.push_back(std::make_unique<Family>(name));
  return out;
}

std::unique_ptr<Component> make_channel_component() { return std::make_unique<Family>("__SHELL_CHANNEL__"); }

}  // namespace tarvelo::shell
