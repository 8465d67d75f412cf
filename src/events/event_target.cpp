/*
 * Defines event targets, event-name checking, and the filters that match an emission against a
 * listener's target, plus reading names and targets from JSON. The kKinds table maps the six kind
 * spellings to TargetKind for both to_json and the JSON reader, so the same names go out and come
 * in. A filter is a rule plus a label, and selects compares it with one listener's target.
 */
#include "events/event_target.h"

#include <array>
#include <utility>

#include <unicode/uchar.h>

#include "support/json/writer.h"
#include "support/utf8.h"

namespace tarvelo::events {
namespace {

constexpr std::array<std::pair<std::string_view, TargetKind>, 6> kKinds = {{
    {"Any", TargetKind::Any},
    {"AnyLabel", TargetKind::AnyLabel},
    {"App", TargetKind::App},
    {"Window", TargetKind::Window},
    {"Webview", TargetKind::Webview},
    {"WebviewWindow", TargetKind::WebviewWindow},
}};

std::string_view kind_name(TargetKind kind) {
  for (const auto& [name, value] : kKinds) {
    if (value == kind) return name;
  }
  // Only a value outside the table reaches this fallback.
  return "Any";
}

bool is_letter_or_digit(char32_t c) {
  // ASCII fast path: OR-ing 0x20 folds upper case onto lower case, so 'A' (0x41) becomes 'a'
  // (0x61) and only letters and digits pass.
  if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  auto code = static_cast<UChar32>(c);
  // Beyond ASCII, any alphabetic code point or any code point in a Unicode number category counts.
  return u_hasBinaryProperty(code, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(code) & U_GC_N_MASK) != 0;
}

}  // namespace

bool is_valid_event_name(std::string_view name) {
  // decode moves i past each code point, and invalid UTF-8 rejects the name; an empty name has no
  // code points and is accepted.
  for (std::size_t i = 0; i < name.size();) {
    auto c = utf8::decode(name, i);
    if (!c) return false;
    if (*c == '-' || *c == '/' || *c == ':' || *c == '_') continue;
    if (!is_letter_or_digit(*c)) return false;
  }
  return true;
}

// Any and App carry no label; the other four kinds do.
bool has_label(TargetKind kind) { return kind != TargetKind::Any && kind != TargetKind::App; }

std::string to_json(const EventTarget& target) {
  std::string out = "{\"kind\":\"";
  out += kind_name(target.kind);
  out += '"';
  if (has_label(target.kind)) {
    out += ",\"label\":";
    // Written through the JSON writer so the label becomes a quoted JSON string.
    json::append_text(out, boost::json::value(target.label));
  }
  out += '}';
  return out;
}

// Each target kind maps to its Target rule, except Any, which widens to every listener.
EventFilter EventFilter::aimed_at(const EventTarget& target) {
  switch (target.kind) {
    case TargetKind::Any: return all();
    case TargetKind::AnyLabel: return EventFilter(Rule::TargetAnyLabel, target.label);
    case TargetKind::App: return EventFilter(Rule::TargetApp, {});
    case TargetKind::Window: return EventFilter(Rule::TargetWindow, target.label);
    case TargetKind::Webview: return EventFilter(Rule::TargetWebview, target.label);
    case TargetKind::WebviewWindow: return EventFilter(Rule::TargetWebviewWindow, target.label);
  }
  return all();
}

bool EventFilter::selects(const EventTarget& listener) const {
  // An Any listener hears every emission, and an All filter reaches every listener.
  if (rule_ == Rule::All || listener.kind == TargetKind::Any) return true;
  if (rule_ == Rule::TargetApp) return listener.kind == TargetKind::App;
  // Past here the labels must match, e.g. a Window "main" listener passes TargetWindow "main" and
  // Window "main" but fails TargetWebview "main"; Window and Webview rules, unlike the Target
  // ones, skip AnyLabel listeners.
  if (!has_label(listener.kind) || listener.label != label_) return false;
  switch (rule_) {
    case Rule::TargetAnyLabel: return true;  // every labelled kind
    case Rule::TargetWindow: return listener.kind == TargetKind::AnyLabel || listener.kind == TargetKind::Window;
    case Rule::TargetWebview: return listener.kind == TargetKind::AnyLabel || listener.kind == TargetKind::Webview;
    case Rule::TargetWebviewWindow:
      return listener.kind == TargetKind::AnyLabel || listener.kind == TargetKind::WebviewWindow;
    case Rule::Window: return listener.kind == TargetKind::Window || listener.kind == TargetKind::WebviewWindow;
    case Rule::Webview: return listener.kind == TargetKind::Webview || listener.kind == TargetKind::WebviewWindow;
    case Rule::All:
    case Rule::TargetApp: break;
  }
  return false;
}

}  // namespace tarvelo::events

namespace tarvelo::json {

// Non-strings fail on type; names breaking the character rules fail with the fixed kEventNameError
// message.
std::expected<events::EventName, Error> Reader<events::EventName>::read(const boost::json::value& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  std::string_view name = value.get_string();
  if (!events::is_valid_event_name(name)) return std::unexpected(std::string(events::kEventNameError));
  return events::EventName{std::string(name)};
}

// Reads the tagged form with "kind" and "label"; the label is required only for kinds that carry
// one and is ignored for Any and App.
std::expected<events::EventTarget, Error> Reader<events::EventTarget>::read(const boost::json::value& value) {
  if (!value.is_object()) return std::unexpected(invalid_type(value, "internally tagged enum EventTarget"));
  const auto& object = value.get_object();
  const auto* kind_value = object.if_contains("kind");
  if (!kind_value) return std::unexpected(missing_field("kind"));
  auto kind = read_variant<events::TargetKind>(*kind_value, events::kKinds);
  if (!kind) return std::unexpected(std::move(kind.error()));
  events::EventTarget target{*kind, {}};
  if (!events::has_label(*kind)) return target;
  const auto* label = object.if_contains("label");
  if (!label) return std::unexpected(missing_field("label"));
  auto text = Reader<std::string>::read(*label);
  if (!text) return std::unexpected(std::move(text.error()));
  target.label = std::move(*text);
  return target;
}

}  // namespace tarvelo::json
