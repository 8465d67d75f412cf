#pragma once
// Compiled-in texts and data, embedded at build time.

#include <string_view>

namespace tarvelo::context::generated {

extern const std::string_view main_window_json;
extern const std::string_view plugin_settings_json;
extern const std::string_view default_window_icon;  // 4,096 bytes of RGBA

}  // namespace tarvelo::context::generated
