// Channel references ("__CHANNEL__:" + id, passed as an argument) and the channel-id
// header of the fetch command. Input: the text, used as both. Properties: both accept
// exactly an optional "+" and decimal digits whose value fits 32 bits (checked against a
// plain reading); an id read writes back to the same number; the fetch command answers a
// header it cannot read with "missing channel id header" and any other with the queued
// body or "data not found".

#include <optional>
#include <string>

#include "bridge/channel.h"
#include "fuzz_support.h"
#include "stub_host.h"

namespace bridge = tarvelo::bridge;

namespace {

std::optional<std::uint32_t> plain_reading(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = tarvelo::fuzz::as_text(data, size);
  const std::optional<std::uint32_t> expected = plain_reading(text);

  std::optional<std::uint32_t> id = bridge::parse_decimal_u32(text);
  FUZZ_CHECK(id == expected);
  if (id) FUZZ_CHECK(bridge::parse_decimal_u32(std::to_string(*id)) == id);

  auto reference = bridge::parse_channel_reference(boost::json::value(std::string(bridge::kChannelPrefix) + std::string(text)));
  FUZZ_CHECK(reference.has_value() == expected.has_value());
  if (reference) FUZZ_CHECK(*reference == *expected);
  auto bare = bridge::parse_channel_reference(boost::json::value(text));
  if (bare) FUZZ_CHECK(text.starts_with(bridge::kChannelPrefix));

  tarvelo::fuzz::StubHost host;
  std::optional<std::string> rejection;
  bool answered = false;
  {
    bridge::Invocation call("fetch", boost::json::value(), {{std::string(bridge::kChannelIdHeader), std::string(text)}},
                            {"main", "main"}, "", {}, host, nullptr,
                            bridge::Responder([&](bridge::InvokeReply reply) {
                              answered = true;
                              if (auto* error = std::get_if<bridge::ErrorReply>(&reply)) {
                                rejection = std::string(error->error.as_string());
                              }
                            }));
    bridge::fetch_channel_data(call);
  }
  FUZZ_CHECK(answered);
  if (!expected) {
    FUZZ_CHECK(rejection == "missing channel id header");
  } else {
    FUZZ_CHECK(!rejection || *rejection == "data not found");
  }
  return 0;
}
