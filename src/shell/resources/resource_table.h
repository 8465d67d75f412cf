#pragma once
// Native objects kept for pages (images, menus, menu items), each under a random id that
// pages use to name it. There is one table per web view, one per window and one for the
// application; a page's objects go into its web view's table, and lookups try the web
// view's table, then its window's, then the application's.
//
// Any thread: commands use the tables from the task pool. Each table has its own lock,
// and the index of tables (ResourceTables) another; no two of them are ever held
// together, and no lock is held while a resource's close action runs.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bridge/host.h"

namespace tarvelo::shell {

using ResourceId = std::uint32_t;

// Something kept for a page. Families derive their own types from it; a lookup asks for a
// type, and a resource of another type under the same id counts as missing.
class Resource {
 public:
  virtual ~Resource() = default;
  // The close action: runs once, when the resource is taken out of its table (closed by
  // id, with its window, or at exit), on the thread that takes it out. Work on native
  // objects has to be posted to the main thread from here. The object itself lives on
  // while anyone still holds it.
  virtual void on_close() {}
};

// "The resource id {id} is invalid."
std::string invalid_resource_id(ResourceId id);

// Draws one candidate id. Any thread.
using IdSource = std::function<std::expected<ResourceId, std::string>()>;

// From the system's entropy source (getrandom).
std::expected<ResourceId, std::string> random_resource_id();

class ResourceTable {
 public:
  explicit ResourceTable(IdSource draw = random_resource_id) : draw_(std::move(draw)) {}

  // Stores `resource` under a new id, drawing again while the id is taken. Fails only
  // when the entropy source does.
  std::expected<ResourceId, std::string> add(std::shared_ptr<Resource> resource);
  std::shared_ptr<Resource> find(ResourceId id) const;
  // Takes the resource out without running its close action; null when absent.
  std::shared_ptr<Resource> take(ResourceId id);
  std::vector<std::shared_ptr<Resource>> take_all();
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<ResourceId, std::shared_ptr<Resource>> resources_;
  IdSource draw_;
};

enum class ResourceScope { WebView, Window, Application };

class ResourceTables {
 public:
  explicit ResourceTables(IdSource draw = random_resource_id);

  // Main thread. A window and its web views have opened: their tables begin, empty.
  void open_window(const std::string& window, const std::vector<std::string>& webviews);
  // Main thread. The window is gone: its table and those of its web views are dropped,
  // and every resource in them is closed.
  void drop_window(std::string_view window);
  // Main thread, at exit. Every table is emptied and every resource closed; the tables of
  // open windows stay (empty) until drop_window.
  void clear();

  // Stores `resource` in the caller's table of that scope. Fails with "webview not found"
  // or "window not found" when the caller's web view or window has no table (it is gone).
  std::expected<ResourceId, std::string> add(const bridge::WebViewLabels& caller, ResourceScope scope,
                                             std::shared_ptr<Resource> resource);

  // The resource `id` as a `T`, from the first of the caller's tables that holds the id.
  template <class T>
  std::expected<std::shared_ptr<T>, std::string> get(const bridge::WebViewLabels& caller, ResourceId id) const {
    auto typed = std::dynamic_pointer_cast<T>(find(caller, id));
    if (!typed) return std::unexpected(invalid_resource_id(id));
    return typed;
  }

  // Takes `id` out of the first of the caller's tables that holds it and runs its close
  // action. Fails with the invalid-id text when no table holds it.
  std::expected<void, std::string> close(const bridge::WebViewLabels& caller, ResourceId id);

 private:
  // The caller's tables in lookup order (web view, window, application); missing ones
  // left out.
  std::vector<std::shared_ptr<ResourceTable>> tables_of(const bridge::WebViewLabels& caller) const;
  std::shared_ptr<Resource> find(const bridge::WebViewLabels& caller, ResourceId id) const;

  mutable std::mutex index_mutex_;
  IdSource draw_;
  std::shared_ptr<ResourceTable> application_;
  std::map<std::string, std::shared_ptr<ResourceTable>, std::less<>> windows_;
  std::map<std::string, std::shared_ptr<ResourceTable>, std::less<>> webviews_;
  std::map<std::string, std::vector<std::string>, std::less<>> webviews_of_window_;
};

}  // namespace tarvelo::shell
