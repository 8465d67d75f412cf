#include "deeplink/deeplink_component.h"

#include "bridge/command_table.h"
#include "shell/services.h"
#include "support/url/url.h"

namespace tarvelo::deeplink {
namespace {

using bridge::command;
using bridge::CommandResult;
using bridge::Invocation;
using bridge::Run;
namespace json = boost::json;

inline constexpr std::string_view kNewUrlEvent = "deep-link://new-url";

// The desktop learns of the scheme when the program is installed (its desktop entry), not
// from the running program, so registering at run time is not offered.
CommandResult unsupported(Invocation&, const std::string&) { return std::unexpected(json::value("unsupported platform")); }

class DeepLinkComponent final : public shell::Component {
 public:
  DeepLinkComponent()
      : commands_{
            command<>("get_current", Run::Async, {},
                      [this](Invocation&) -> CommandResult {
                        auto urls = current_.get();
                        if (!urls) return json::value(nullptr);
                        json::array out;
                        for (std::string& text : *urls) out.emplace_back(std::move(text));
                        return json::value(std::move(out));
                      }),
            command<std::string>("register", Run::Async, {"protocol"}, unsupported),
            command<std::string>("unregister", Run::Async, {"protocol"}, unsupported),
            command<std::string>("is_registered", Run::Async, {"protocol"}, unsupported),
        } {}

  std::string_view name() const override { return "deep-link"; }

  std::expected<void, std::string> initialize(shell::ComponentServices& services,
                                              const boost::json::value* settings) override {
    if (settings_) return {};
    auto parsed = parse_settings(settings);
    if (!parsed) return std::unexpected(parsed.error());
    settings_ = std::move(*parsed);
    events_ = &services.events;
    return {};
  }

  bool handle_command(Invocation& call) override { return bridge::run_command(commands_, call); }

  void on_run_event(shell::RunEvent& event) override {
    auto* opened = std::get_if<shell::Opened>(&event);
    if (!opened) return;
    // Each URL in its normalised form; texts that do not parse are dropped.
    std::vector<std::string> urls;
    json::array payload;
    for (const std::string& text : opened->urls) {
      if (auto parsed = url::Url::parse(text)) {
        urls.push_back(parsed->href());
        payload.emplace_back(urls.back());
      }
    }
    // Every listener hears of the batch before it becomes the current list, so a handler
    // that asks for the current list finds this batch. A failed emission changes nothing.
    json::value batch(std::move(payload));
    (void)events_->emit_to_all(kNewUrlEvent, &batch);
    current_.replace(std::move(urls));
  }

 private:
  std::vector<bridge::Command> commands_;
  std::optional<Settings> settings_;
  events::EventBus* events_ = nullptr;
  CurrentUrls current_;
};

}  // namespace

std::optional<std::vector<std::string>> CurrentUrls::get() const {
  std::lock_guard lock(mutex_);
  return urls_;
}

void CurrentUrls::replace(std::vector<std::string> urls) {
  std::lock_guard lock(mutex_);
  urls_ = std::move(urls);
}

std::unique_ptr<shell::Component> make_component() { return std::make_unique<DeepLinkComponent>(); }

}  // namespace tarvelo::deeplink
