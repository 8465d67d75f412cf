#include "shell/builtin_components.h"

#include <string>

#include "shell/commands/app_commands.h"
#include "shell/commands/image_commands.h"
#include "shell/commands/path_commands.h"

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
  out.push_back(make_path_commands());
  for (const char* name : {"event", "window", "webview"}) out.push_back(std::make_unique<Family>(name));
  out.push_back(make_app_commands(context));
  out.push_back(make_resources_commands());
  out.push_back(make_image_commands());
  out.push_back(std::make_unique<Family>("menu"));
  return out;
}

std::unique_ptr<Component> make_channel_component() { return std::make_unique<Family>("__SHELL_CHANNEL__"); }

}  // namespace tarvelo::shell
