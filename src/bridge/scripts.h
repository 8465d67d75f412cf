#pragma once
// The page scripts, embedded at build time from src/bridge/scripts/.

#include <string_view>

namespace tarvelo::bridge::scripts {

extern const std::string_view bootstrap;
extern const std::string_view transport;
extern const std::string_view process_ipc_message;
extern const std::string_view metadata;
extern const std::string_view init;
extern const std::string_view pattern;
extern const std::string_view ipc;
extern const std::string_view core;
extern const std::string_view event_initialization;
extern const std::string_view path;
extern const std::string_view print;
extern const std::string_view drag_region;
extern const std::string_view zoom;
// Declares `class Channel`, the page's end of a reply channel, in the scope it is placed in.
extern const std::string_view channel;

}  // namespace tarvelo::bridge::scripts
