#pragma once
// The scripts that carry events into a page. Any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "events/event_target.h"

namespace tarvelo::events {

// The page-side store of listener entries, and the dispatch function over it.
inline constexpr std::string_view kListenersObject = "__internal_unstable_listeners_object_id__";
inline constexpr std::string_view kListenersFunction = "__internal_unstable_listeners_function_id__";

// Records listener `id` of `name` (a checked event name) with its target and handler in
// the page-side store.
std::string registration_script(std::string_view name, const EventTarget& target, std::uint32_t handler,
                                std::uint32_t id);

// Hands one emission to the page's dispatch function, for the listeners `ids`.
std::string delivery_script(std::string_view name, std::string_view payload_json, std::span<const std::uint32_t> ids);

// The event family's start-up script, which defines __SHELL_EVENT_PLUGIN_INTERNALS__.
// (The dispatch function comes with the bridge's own start-up scripts.)
std::string plugin_script();

}  // namespace tarvelo::events
