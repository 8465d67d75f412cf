#pragma once
// Events between the native side and pages: page listeners, native listeners, and the
// emissions that reach them. One per application. Any thread.
//
// Locks: the set of web views, then the page listener registry, both held for the whole
// page phase of an emission (so deliveries from one thread reach each page in order, and
// no registration or removal interleaves with one); the native listeners are called after
// both are released, so they may emit and listen themselves.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "events/event_target.h"
#include "events/listener_registry.h"

namespace tarvelo::events {

// Hands a script to a web view's main frame (at once on the main thread, otherwise queued
// to it, in order). Fails with the reason when the script cannot be handed over.
using ScriptSink = std::function<std::expected<void, std::string>(const std::string& webview, std::string script)>;

// What a native listener hears.
struct Event {
  std::string_view name;
  std::string_view payload_json;
  std::uint32_t id;  // the listener's id
};
using NativeHandler = std::function<void(const Event&)>;

class EventBus {
 public:
  explicit EventBus(ScriptSink sink) : sink_(std::move(sink)) {}

  // The web views that emissions visit, in the order they were added. Their registry
  // entries outlive them.
  void add_webview(std::string label);
  void remove_webview(std::string_view label);

  // Registers a page listener in `webview` for `document`: takes an id (used up even when
  // a later step fails), records the listener in the page, then in the registry.
  std::expected<std::uint32_t, std::string> listen_page(const std::string& webview, std::string_view document,
                                                        std::string_view name, const EventTarget& target,
                                                        std::uint32_t handler);
  // Registers a native listener; `handler` runs on the emitting thread.
  std::uint32_t listen_native(std::string name, EventTarget target, NativeHandler handler);
  // Removes listener `id` of `name`, page or native; unknown ones are ignored.
  void unlisten(std::string_view name, std::uint32_t id);

  // Emits to every listener the filter selects. `payload` null means none (JSON null).
  std::expected<void, std::string> emit(std::string_view name, const EventFilter& filter,
                                        const boost::json::value* payload);
  std::expected<void, std::string> emit_to_all(std::string_view name, const boost::json::value* payload) {
    return emit(name, EventFilter::all(), payload);
  }
  std::expected<void, std::string> emit_to(const EventTarget& target, std::string_view name,
                                           const boost::json::value* payload) {
    return emit(name, EventFilter::aimed_at(target), payload);
  }
  std::expected<void, std::string> emit_to_window(std::string label, std::string_view name,
                                                  const boost::json::value* payload) {
    return emit(name, EventFilter::window(std::move(label)), payload);
  }
  std::expected<void, std::string> emit_to_webview(std::string label, std::string_view name,
                                                   const boost::json::value* payload) {
    return emit(name, EventFilter::webview(std::move(label)), payload);
  }

  // Whether a page listens for `name` with a Window or WebviewWindow target of `window`.
  bool has_window_listener(std::string_view name, std::string_view window);

 private:
  struct NativeListener {
    std::uint32_t id;
    std::string name;
    EventTarget target;
    std::shared_ptr<NativeHandler> handler;
  };

  ScriptSink sink_;
  std::atomic<std::uint32_t> next_id_{0};

  std::mutex webviews_mutex_;  // taken before the registry's
  std::vector<std::string> webviews_;
  PageListenerRegistry registry_;

  std::mutex native_mutex_;  // never held while a handler runs
  std::vector<NativeListener> native_;
};

}  // namespace tarvelo::events
