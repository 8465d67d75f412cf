/*
 * Routes emissions to page listeners and native listeners. listen_page sends a registration script
 * through the sink and only then records the listener in the registry. emit walks the registered
 * web views in order and sends one delivery script per registering document, carrying the ids the
 * filter selects. It then calls the matching native handlers after every lock is released. Page
 * and native listeners draw ids from one shared atomic counter, so unlisten can try both lists
 * with the same id.
 */
#include "events/event_bus.h"

#include <algorithm>
#include <memory>

#include "bridge/invoke.h"
#include "events/event_scripts.h"
#include "support/json/writer.h"

namespace tarvelo::events {

void EventBus::add_webview(std::string label) {
  std::lock_guard lock(webviews_mutex_);
  webviews_.push_back(std::move(label));
}

void EventBus::remove_webview(std::string_view label) {
  std::lock_guard lock(webviews_mutex_);
  // std::erase removes every entry equal to the label, so a label added twice disappears entirely.
  std::erase(webviews_, label);
}

std::expected<std::uint32_t, std::string> EventBus::listen_page(const std::string& webview, std::string_view document,
                                                                std::string_view name, const EventTarget& target,
                                                                std::uint32_t handler) {
  // Relaxed order is enough because the counter only has to hand out distinct values, and it wraps
  // around after 2^32 ids.
  std::uint32_t id = next_id_.fetch_add(1, std::memory_order_relaxed);
  // The entry reaches the page before the registry knows the listener, so no delivery
  // for it can come first.
  if (auto sent = sink_(webview, bridge::for_document(document, registration_script(name, target, handler, id))); !sent) {
    // The id is spent and nothing is recorded, so no later delivery names it.
    return std::unexpected(std::move(sent.error()));
  }
  // The document is copied because the caller's view need not outlive this call.
  registry_.lock().add(webview, name, PageListener{id, target, std::string(document)});
  return id;
}

std::uint32_t EventBus::listen_native(std::string name, EventTarget target, NativeHandler handler) {
  std::uint32_t id = next_id_.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard lock(native_mutex_);
  // The handler is held through a shared_ptr so emit can copy it out under the lock and still call
  // it after unlisten has dropped the entry.
  native_.push_back({id, std::move(name), std::move(target), std::make_shared<NativeHandler>(std::move(handler))});
  return id;
}

void EventBus::unlisten(std::string_view name, std::uint32_t id) {
  // The id alone does not say whether a listener is page or native, so both are searched.
  registry_.lock().remove(name, id);
  std::lock_guard lock(native_mutex_);
  std::erase_if(native_, [&](const NativeListener& listener) { return listener.id == id && listener.name == name; });
}

std::expected<void, std::string> EventBus::emit(std::string_view name, const EventFilter& filter,
                                                const boost::json::value* payload) {
  if (!is_valid_event_name(name)) {
    return std::unexpected("only alphanumeric, '-', '/', ':', '_' permitted for event names: " + std::string(name));
  }
  // A missing payload is sent as the literal null, e.g. emit("ready", all, nullptr) delivers
  // payload: null.
  const std::string payload_json = payload ? json::to_text(*payload) : std::string("null");
  {
    std::lock_guard webviews(webviews_mutex_);
    auto registry = registry_.lock();
    std::vector<std::uint32_t> ids;
    std::vector<std::string_view> documents;
    for (const std::string& webview : webviews_) {
      const auto* listeners = registry.listeners(webview, name);
      if (!listeners) continue;
      // One delivery per document that registered here, run in that document only, even
      // when none of its listeners is selected.
      documents.clear();
      for (const PageListener& listener : *listeners) {
        if (std::ranges::find(documents, listener.document) == documents.end()) documents.push_back(listener.document);
      }
      for (std::string_view document : documents) {
        ids.clear();
        for (const PageListener& listener : *listeners) {
          if (listener.document == document && filter.selects(listener.target)) ids.push_back(listener.id);
        }
        // A failed send ends the emission at once, so later web views and every native listener
        // get nothing.
        if (auto sent = sink_(webview, bridge::for_document(document, delivery_script(name, payload_json, ids))); !sent) {
          return std::unexpected(std::move(sent.error()));
        }
      }
    }
  }

  // Handlers are copied out under native_mutex_ and called after it is released, so a handler may
  // emit or unlisten; one removed meanwhile may still hear this event.
  std::vector<std::pair<std::uint32_t, std::shared_ptr<NativeHandler>>> selected;
  {
    std::lock_guard lock(native_mutex_);
    for (const NativeListener& listener : native_) {
      if (listener.name == name && filter.selects(listener.target)) selected.emplace_back(listener.id, listener.handler);
    }
  }
  // The Event's views point at name and payload_json, which are valid only for the duration of the
  // call.
  for (const auto& [id, handler] : selected) (*handler)(Event{name, payload_json, id});
  return {};
}

bool EventBus::has_window_listener(std::string_view name, std::string_view window) {
  // Only Window and WebviewWindow targets count; AnyLabel, Webview, App and Any listeners do not,
  // even with the same label.
  return registry_.lock().any(name, [window](const EventTarget& target) {
    return (target.kind == TargetKind::Window || target.kind == TargetKind::WebviewWindow) && target.label == window;
  });
}

}  // namespace tarvelo::events
