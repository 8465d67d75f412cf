// Event names and targets as pages give them. Input: a JSON text. Properties: an event
// name reads exactly when it is a string that is_valid_event_name accepts, and such a name
// can stand between single quotes in a script (no quote, backslash or line terminator); a
// target read, written out with to_json and read again, is the same target.

#include "events/event_target.h"
#include "fuzz_support.h"
#include "support/json/text.h"

namespace events = tarvelo::events;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = tarvelo::fuzz::as_text(data, size);
  if (events::is_valid_event_name(text)) {
    for (char c : text) FUZZ_CHECK(c != '\'' && c != '\\' && c != '\n' && c != '\r');
    FUZZ_CHECK(text.find("\xE2\x80\xA8") == std::string_view::npos);
    FUZZ_CHECK(text.find("\xE2\x80\xA9") == std::string_view::npos);
  }

  auto value = tarvelo::json::parse_text(text);
  if (!value) return 0;
  auto name = tarvelo::json::read<events::EventName>(*value);
  FUZZ_CHECK(name.has_value() == (value->is_string() && events::is_valid_event_name(value->get_string())));
  if (name) FUZZ_CHECK(name->value == value->get_string());

  auto target = tarvelo::json::read<events::EventTarget>(*value);
  if (!target) return 0;
  FUZZ_CHECK(events::has_label(target->kind) || target->label.empty());
  auto written = tarvelo::json::parse_text(events::to_json(*target));
  FUZZ_CHECK(written.has_value());
  auto again = tarvelo::json::read<events::EventTarget>(*written);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == *target);
  return 0;
}
