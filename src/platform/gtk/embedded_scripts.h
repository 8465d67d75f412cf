#pragma once
// Scripts of the GTK backend, embedded at build time from src/platform/gtk/scripts/.
// Immutable; any thread.

#include <string_view>

namespace tarvelo::platform::gtk {

// Page world, top frame, first at document start: defines window.ipc.
extern const std::string_view ipc_page_script;
// Backend world, top frame, document start: forwards window.ipc messages to the handler.
extern const std::string_view ipc_forwarder_script;

}  // namespace tarvelo::platform::gtk
