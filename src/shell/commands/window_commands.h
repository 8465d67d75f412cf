#pragma once
// The window family ("plugin:window|…") and the web-view family ("plugin:webview|…"):
// what the page may ask about its window, the screens, the pointer and its web view, and
// the maximise toggle of the drag region. Replies are in physical pixels, with the origin
// at the primary screen's top-left corner and y growing downward.

#include <memory>
#include <optional>
#include <string>

#include "shell/component.h"

namespace tarvelo::shell {

// Each family carries its start-up script for pages, if any.
std::unique_ptr<Component> make_window_commands(std::optional<std::string> page_script = std::nullopt);
std::unique_ptr<Component> make_webview_commands(std::optional<std::string> page_script = std::nullopt);

}  // namespace tarvelo::shell
