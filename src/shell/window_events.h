#pragma once
// The events a window and its web view raise towards pages, with their payloads: sizes
// and positions in physical pixels (y down from the top of the primary display), drag
// positions in points within the web view. Main thread.

#include <string>
#include <string_view>

#include "events/event_bus.h"
#include "platform/platform.h"

namespace tarvelo::shell {

class WindowEvents {
 public:
  explicit WindowEvents(events::EventBus& bus) : bus_(bus) {}

  void created(const std::string& window_label, const std::string& webview_label);
  // Whether a page listens for close requests of this window, which then stays open; the
  // request is emitted to the window's pages either way.
  bool close_requested(const std::string& label);
  void destroyed(const std::string& label);
  void resized(const std::string& label, platform::Size physical_size);
  void moved(const std::string& label, platform::Point physical_position);
  void focus_changed(const std::string& label, bool focused);
  void scale_factor_changed(const std::string& label, double scale_factor, platform::Size physical_size);
  void theme_changed(const std::string& label, platform::Theme theme);
  // `only_webview`: the web view is the window's only one (the drag then goes to every
  // listener labelled with the window), else the drag goes to that web view.
  void file_drag(const std::string& window_label, const std::string& webview_label, bool only_webview,
                 const platform::DragEvent& drag);

 private:
  events::EventBus& bus_;
};

}  // namespace tarvelo::shell
