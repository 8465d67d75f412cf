#pragma once
// The page listeners of every web view: web-view label -> event name -> listeners. Only
// registration adds to it and only "unlisten" removes from it; reloads and navigations
// leave it alone, and the entries of a web view that has gone stay. Any thread: every
// access goes through Locked, which holds the registry's one mutex.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "events/event_target.h"

namespace tarvelo::events {

struct PageListener {
  std::uint32_t id = 0;
  EventTarget target;
  // The page document that registered it (empty when the call did not say). Deliveries
  // for this listener run in that document only.
  std::string document;
};

class PageListenerRegistry {
 public:
  class Locked {
   public:
    void add(std::string_view webview, std::string_view name, PageListener listener);
    // Removes the listener `id` under `name` in every web view; unknown names and ids
    // change nothing.
    void remove(std::string_view name, std::uint32_t id);
    // The listeners of `name` in `webview`, in registration order; null when none.
    const std::vector<PageListener>* listeners(std::string_view webview, std::string_view name) const;
    // Whether any web view has a listener of `name` whose target satisfies `test`.
    template <class Test>
    bool any(std::string_view name, Test test) const {
      for (const auto& [webview, names] : registry_.entries_) {
        auto it = names.find(name);
        if (it == names.end()) continue;
        for (const PageListener& listener : it->second) {
          if (test(listener.target)) return true;
        }
      }
      return false;
    }

   private:
    friend class PageListenerRegistry;
    explicit Locked(PageListenerRegistry& registry) : registry_(registry), lock_(registry.mutex_) {}
    PageListenerRegistry& registry_;
    std::unique_lock<std::mutex> lock_;
  };

  Locked lock() { return Locked(*this); }

 private:
  using ByName = std::map<std::string, std::vector<PageListener>, std::less<>>;
  std::mutex mutex_;
  std::map<std::string, ByName, std::less<>> entries_;
};

}  // namespace tarvelo::events
