#pragma once
// Event names and event targets: what a listener is registered for and what an emission
// is aimed at. Any thread.

#include <expected>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "support/json/reader.h"

namespace tarvelo::events {

// Letters and digits of any script, and `-`, `/`, `:`, `_`. The empty name is valid. Such
// a name can be written between single quotes in a script as it is.
bool is_valid_event_name(std::string_view name);

inline constexpr std::string_view kEventNameError =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// A checked event name, read from command arguments.
struct EventName {
  std::string value;
};

enum class TargetKind { Any, AnyLabel, App, Window, Webview, WebviewWindow };

struct EventTarget {
  TargetKind kind = TargetKind::Any;
  std::string label;  // empty for Any and App

  static EventTarget any() { return {TargetKind::Any, {}}; }
  static EventTarget app() { return {TargetKind::App, {}}; }
  static EventTarget any_label(std::string label) { return {TargetKind::AnyLabel, std::move(label)}; }
  static EventTarget window(std::string label) { return {TargetKind::Window, std::move(label)}; }
  static EventTarget webview(std::string label) { return {TargetKind::Webview, std::move(label)}; }
  static EventTarget webview_window(std::string label) { return {TargetKind::WebviewWindow, std::move(label)}; }

  bool operator==(const EventTarget&) const = default;
};

bool has_label(TargetKind kind);

// Compact JSON, members "kind" then "label": {"kind":"Window","label":"main"}.
std::string to_json(const EventTarget& target);

// Which listeners an emission reaches, judged by each listener's target. A listener of
// kind Any is reached by every emission.
class EventFilter {
 public:
  // Every listener.
  static EventFilter all() { return EventFilter(Rule::All, {}); }
  // The listeners that an emission aimed at `target` reaches: for kind Any every listener,
  // otherwise the labelled kinds (or App) that the target names.
  static EventFilter aimed_at(const EventTarget& target);
  // Window or WebviewWindow listeners with the window's label.
  static EventFilter window(std::string label) { return EventFilter(Rule::Window, std::move(label)); }
  // Webview or WebviewWindow listeners with the web view's label.
  static EventFilter webview(std::string label) { return EventFilter(Rule::Webview, std::move(label)); }

  bool selects(const EventTarget& listener) const;

 private:
  // Rule::Target* mirror the emission target kinds; Window and Webview are the native
  // window and web-view emissions, which leave AnyLabel listeners out.
  enum class Rule { All, TargetAnyLabel, TargetApp, TargetWindow, TargetWebview, TargetWebviewWindow, Window, Webview };
  EventFilter(Rule rule, std::string label) : rule_(rule), label_(std::move(label)) {}

  Rule rule_;
  std::string label_;
};

}  // namespace tarvelo::events

namespace tarvelo::json {

template <>
struct Reader<events::EventName> {
  static std::expected<events::EventName, Error> read(const boost::json::value& value);
};

template <>
struct Reader<events::EventTarget> {
  static std::expected<events::EventTarget, Error> read(const boost::json::value& value);
};

}  // namespace tarvelo::json
