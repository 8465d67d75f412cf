#include "opener/opener_component.h"

#include "support/json/reader.h"

namespace tarvelo::opener {
namespace {

std::expected<OpenerSettings, std::string> parse_settings(const boost::json::value* settings) {
  OpenerSettings out;
  if (!settings || settings->is_null()) return out;
  if (!settings->is_object()) return std::unexpected(json::invalid_type(*settings, "struct Config"));
  json::ObjectReader reader(settings->get_object(), {"requireLiteralLeadingDot"});
  if (auto error = reader.unknown()) return std::unexpected(*error);
  if (auto error = reader.optional("requireLiteralLeadingDot", out.require_literal_leading_dot)) {
    return std::unexpected(*error);
  }
  return out;
}

class OpenerComponent final : public shell::Component {
 public:
  explicit OpenerComponent(OpenerOptions options) : options_(options) {}

  std::string_view name() const override { return "opener"; }

  std::expected<void, std::string> initialize(shell::ComponentServices&, const boost::json::value* settings) override {
    if (settings_) return {};
    auto parsed = parse_settings(settings);
    if (!parsed) return std::unexpected(parsed.error());
    settings_ = *parsed;
    return {};
  }

 private:
  OpenerOptions options_;
  std::optional<OpenerSettings> settings_;
};

}  // namespace

std::unique_ptr<shell::Component> make_component(OpenerOptions options) {
  return std::make_unique<OpenerComponent>(options);
}

}  // namespace tarvelo::opener
