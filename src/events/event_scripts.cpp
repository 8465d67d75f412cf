/*
 * Builds the JavaScript text that registration and delivery hand to a page. registration_script
 * creates the page-side store on window when it is missing, then a per-event object inside it, and
 * defines the listener under its numeric id. delivery_script calls the dispatch function with the
 * event, the raw payload JSON and the selected ids.
 */
#include "events/event_scripts.h"

#include "bridge/page_scripts.h"
#include "events/scripts.h"

namespace tarvelo::events {

std::string registration_script(std::string_view name, const EventTarget& target, std::uint32_t handler,
                                std::uint32_t id) {
  const std::string object = std::string(kListenersObject);
  const std::string event(name);  // the name rules keep it safe between single quotes
  std::string out = "(function () {";
  // defineProperty without writable or configurable fixes the store and each event's object once
  // created, and the void 0 checks make later registrations reuse them.
  out += "if (window['" + object + "'] === void 0) { Object.defineProperty(window, '" + object +
         "', { value: Object.create(null) }); }";
  out += "if (window['" + object + "']['" + event + "'] === void 0) { Object.defineProperty(window['" + object +
         "'], '" + event + "', { value: Object.create(null) }); }";
  out += "const eventListeners = window['" + object + "']['" + event + "'];";
  out += "const listener = { target: " + to_json(target) + ", handlerId: " + std::to_string(handler) + " };";
  // configurable: true is what allows this entry to be deleted again later.
  out += "Object.defineProperty(eventListeners, '" + std::to_string(id) + "', { value: listener, configurable: true });";
  out += "})()";
  return out;
}

std::string delivery_script(std::string_view name, std::string_view payload_json, std::span<const std::uint32_t> ids) {
  std::string out = "(function () { const fn = window['";
  out += kListenersFunction;
  // The fn && guard skips delivery when the page has no dispatch function yet.
  out += "']; fn && fn({event: '";
  out += name;
  out += "', payload: ";
  out += payload_json;
  // For example, ids {3, 7} become [3,7], and an empty selection becomes [].
  out += "}, [";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(ids[i]);
  }
  out += "]) })()";
  return out;
}

std::string plugin_script() {
  // Filled from constants: it cannot fail.
  auto filled = bridge::fill_template(
      scripts::event_plugin, {{"unregister_listener_function", std::string(scripts::unregister_listener), true}});
  return filled ? std::move(*filled) : std::string();
}

}  // namespace tarvelo::events
