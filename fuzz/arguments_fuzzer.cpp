// Argument extraction from a call's body. Input: the body, as JSON text when it parses and
// as raw bytes otherwise. Every key is read as one parameter type (the basic ones, a
// channel, an event name, an event target). Properties: reading a key twice gives the same
// result; a failure is the whole rejection text "invalid args `key` for command `cmd`:
// ..."; a value read agrees with the body.

#include <string>
#include <vector>

#include "bridge/channel.h"
#include "events/event_target.h"
#include "fuzz_support.h"
#include "stub_host.h"
#include "support/json/text.h"

namespace bridge = tarvelo::bridge;

namespace {

constexpr std::string_view kCommand = "fuzz";

template <class T>
std::expected<T, std::string> read_twice(const bridge::Invocation& call, std::string_view key, bool (*same)(const T&, const T&)) {
  auto first = call.arg<T>(key);
  auto second = call.arg<T>(key);
  FUZZ_CHECK(first.has_value() == second.has_value());
  if (first) {
    FUZZ_CHECK(same(*first, *second));
  } else {
    FUZZ_CHECK(first.error() == second.error());
    FUZZ_CHECK(first.error().starts_with("invalid args `" + std::string(key) + "` for command `" +
                                         std::string(kCommand) + "`: "));
  }
  return first;
}

template <class T>
bool equal(const T& a, const T& b) {
  return a == b;
}
bool same_double(const double& a, const double& b) { return a == b || (a != a && b != b); }
bool same_name(const tarvelo::events::EventName& a, const tarvelo::events::EventName& b) { return a.value == b.value; }
bool same_channel(const bridge::Channel& a, const bridge::Channel& b) {
  return a.id() == b.id() && a.webview_label() == b.webview_label() && a.document() == b.document();
}

const boost::json::value* member(const bridge::InvokeBody& body, std::string_view key) {
  auto* value = std::get_if<boost::json::value>(&body);
  if (!value || !value->is_object()) return nullptr;
  return value->get_object().if_contains(key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = tarvelo::fuzz::as_text(data, size);
  bridge::InvokeBody body;
  if (auto parsed = tarvelo::json::parse_text(text)) {
    body = std::move(*parsed);
  } else {
    body = bridge::RawBytes{std::string(text)};
  }

  tarvelo::fuzz::StubHost host;
  bridge::Invocation call(std::string(kCommand), body, {}, {"main", "main"}, std::string(32, 'a'), {}, host, nullptr,
                          bridge::Responder());

  if (auto text_value = read_twice<std::string>(call, "s", equal)) {
    const boost::json::value* value = member(body, "s");
    FUZZ_CHECK(value && value->is_string() && value->get_string() == *text_value);
  }
  read_twice<std::optional<std::string>>(call, "o", equal);
  if (auto number = read_twice<std::uint32_t>(call, "u", equal)) {
    const boost::json::value* value = member(body, "u");
    FUZZ_CHECK(value && value->is_number() && value->to_number<double>() == static_cast<double>(*number));
  }
  read_twice<std::int64_t>(call, "i", equal);
  read_twice<std::uint8_t>(call, "b", equal);
  read_twice<double>(call, "d", same_double);
  read_twice<bool>(call, "f", equal);
  read_twice<std::vector<std::string>>(call, "l", equal);
  read_twice<std::optional<std::vector<std::uint32_t>>>(call, "n", equal);
  read_twice<boost::json::value>(call, "v", equal);
  if (auto channel = read_twice<bridge::Channel>(call, "c", same_channel)) {
    FUZZ_CHECK(channel->webview_label() == "main");
  }
  if (auto name = read_twice<tarvelo::events::EventName>(call, "e", same_name)) {
    FUZZ_CHECK(tarvelo::events::is_valid_event_name(name->value));
  }
  read_twice<tarvelo::events::EventTarget>(call, "t", equal);
  return 0;
}
