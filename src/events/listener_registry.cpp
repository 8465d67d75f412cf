/*
 * Implements the registry's locked operations on its two-level map, web-view label to event name
 * to listener list. add creates missing levels on demand, remove sweeps every web view for the
 * name, and listeners only looks things up. Each runs on a Locked, so the registry mutex is held
 * for the whole call.
 */
#include "events/listener_registry.h"

#include <algorithm>

namespace tarvelo::events {

// Both levels are created when absent, then the listener is appended, so each list stays in
// registration order. An id already present is appended again rather than replaced.
void PageListenerRegistry::Locked::add(std::string_view webview, std::string_view name, PageListener listener) {
  auto by_webview = registry_.entries_.find(webview);
  if (by_webview == registry_.entries_.end()) by_webview = registry_.entries_.emplace(std::string(webview), ByName{}).first;
  auto by_name = by_webview->second.find(name);
  if (by_name == by_webview->second.end()) by_name = by_webview->second.emplace(std::string(name), std::vector<PageListener>{}).first;
  by_name->second.push_back(std::move(listener));
}

void PageListenerRegistry::Locked::remove(std::string_view name, std::uint32_t id) {
  for (auto& [webview, names] : registry_.entries_) {
    auto it = names.find(name);
    if (it == names.end()) continue;
    std::erase_if(it->second, [id](const PageListener& listener) { return listener.id == id; });
    // Dropping an emptied name makes listeners() return null rather than an empty list. The
    // web-view entry itself is kept even when it has no names left.
    if (it->second.empty()) names.erase(it);
  }
}

// The transparent std::less<> comparators let string_view keys be found without building strings,
// and nothing is inserted on a miss.
const std::vector<PageListener>* PageListenerRegistry::Locked::listeners(std::string_view webview,
                                                                          std::string_view name) const {
  auto by_webview = registry_.entries_.find(webview);
  if (by_webview == registry_.entries_.end()) return nullptr;
  auto by_name = by_webview->second.find(name);
  return by_name == by_webview->second.end() ? nullptr : &by_name->second;
}

}  // namespace tarvelo::events
