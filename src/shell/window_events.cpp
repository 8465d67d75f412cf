/*
 * Turns window happenings into named events on the event bus, each with a JSON payload built here.
 * Creation goes to every listener, file drags to a chosen target, and every other event to the
 * window's own label. The result of each emission is discarded through ignore. Sizes and positions
 * arrive as physical doubles and are rounded to whole numbers before they are sent.
 */
#include "shell/window_events.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tarvelo::shell {
namespace json = boost::json;
namespace {

// Window events cannot fail for want of a page: an emission fails only once the loop has
// closed, and then there is nobody left to tell.
void ignore(const std::expected<void, std::string>&) {}

json::object size_json(platform::Size size) {
  // Rounds to the nearest whole number and clamps below at 0, so 799.6 becomes 800 and -3.2
  // becomes 0.
  auto whole = [](double v) { return static_cast<std::uint64_t>(std::max(0.0, std::round(v))); };
  return {{"width", whole(size.width)}, {"height", whole(size.height)}};
}

json::object point_json(platform::Point point) {
  // Positions may be negative and are rounded half away from zero: -12.5 becomes -13.
  return {{"x", static_cast<std::int64_t>(std::round(point.x))}, {"y", static_cast<std::int64_t>(std::round(point.y))}};
}

}  // namespace

void WindowEvents::created(const std::string& window_label, const std::string& webview_label) {
  json::value window = {{"label", window_label}};
  // Two separate events, the window's first, both sent to every listener.
  ignore(bus_.emit_to_all("shell://window-created", &window));
  json::value webview = {{"label", webview_label}};
  ignore(bus_.emit_to_all("shell://webview-created", &webview));
}

bool WindowEvents::close_requested(const std::string& label) {
  // Checked before the emission, so the answer reflects the listeners present when the request
  // arrived; the caller gets true when the window has a listener for the request.
  bool keep_open = bus_.has_window_listener("shell://close-requested", label);
  ignore(bus_.emit_to_window(label, "shell://close-requested", nullptr));
  return keep_open;
}

void WindowEvents::destroyed(const std::string& label) { ignore(bus_.emit_to_window(label, "shell://destroyed", nullptr)); }

void WindowEvents::resized(const std::string& label, platform::Size physical_size) {
  json::value payload = size_json(physical_size);
  ignore(bus_.emit_to_window(label, "shell://resize", &payload));
}

void WindowEvents::moved(const std::string& label, platform::Point physical_position) {
  json::value payload = point_json(physical_position);
  ignore(bus_.emit_to_window(label, "shell://move", &payload));
}

void WindowEvents::focus_changed(const std::string& label, bool focused) {
  ignore(bus_.emit_to_window(label, focused ? "shell://focus" : "shell://blur", nullptr));
}

void WindowEvents::scale_factor_changed(const std::string& label, double scale_factor, platform::Size physical_size) {
  // The size inside is rounded the same way as a resize payload.
  json::value payload = {{"scaleFactor", scale_factor}, {"size", size_json(physical_size)}};
  ignore(bus_.emit_to_window(label, "shell://scale-change", &payload));
}

void WindowEvents::theme_changed(const std::string& label, platform::Theme theme) {
  // Any theme other than Dark is reported as light.
  json::value payload = theme == platform::Theme::Dark ? "dark" : "light";
  ignore(bus_.emit_to_window(label, "shell://theme-changed", &payload));
}

void WindowEvents::file_drag(const std::string& window_label, const std::string& webview_label, bool only_webview,
                             const platform::DragEvent& drag) {
  std::string_view name;
  json::value payload;
  json::object position = point_json(drag.position);
  auto with_paths = [&] {
    json::array paths;
    for (const std::string& path : drag.paths) paths.emplace_back(path);
    return json::object{{"paths", std::move(paths)}, {"position", position}};
  };
  // Enter and Drop carry the paths and the position, Over only the position, and Leave nothing,
  // its payload staying JSON null.
  switch (drag.phase) {
    case platform::DragPhase::Enter: name = "shell://drag-enter", payload = with_paths(); break;
    case platform::DragPhase::Over: name = "shell://drag-over", payload = json::object{{"position", position}}; break;
    case platform::DragPhase::Drop: name = "shell://drag-drop", payload = with_paths(); break;
    case platform::DragPhase::Leave: name = "shell://drag-leave"; break;
  }
  if (only_webview) {
    ignore(bus_.emit_to(events::EventTarget::any_label(window_label), name, &payload));
  } else {
    ignore(bus_.emit_to_webview(webview_label, name, &payload));
  }
}

}  // namespace tarvelo::shell
