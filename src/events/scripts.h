#pragma once
// The event scripts, embedded at build time from src/events/scripts/.

#include <string_view>

namespace tarvelo::events::scripts {

extern const std::string_view event_plugin;
extern const std::string_view unregister_listener;

}  // namespace tarvelo::events::scripts
