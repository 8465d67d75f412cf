#include "deeplink/deeplink_component.h"

#include "support/url/url.h"

namespace tarvelo::deeplink {
namespace {

class DeepLinkComponent final : public shell::Component {
 public:
  std::string_view name() const override { return "deep-link"; }

  std::expected<void, std::string> initialize(shell::ComponentServices&, const boost::json::value* settings) override {
    if (settings_) return {};
    auto parsed = parse_settings(settings);
    if (!parsed) return std::unexpected(parsed.error());
    settings_ = std::move(*parsed);
    return {};
  }

  void on_run_event(shell::RunEvent& event) override {
    auto* opened = std::get_if<shell::Opened>(&event);
    if (!opened) return;
    // Each URL in its normalised form; texts that do not parse are dropped.
    std::vector<std::string> urls;
    for (const std::string& text : opened->urls) {
      if (auto parsed = url::Url::parse(text)) urls.push_back(parsed->href());
    }
    current_.replace(std::move(urls));
  }

 private:
  std::optional<Settings> settings_;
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
