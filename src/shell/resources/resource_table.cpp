/*
 * Keeps page resources in tables keyed by random ids and routes each page's lookups through its
 * web view's, its window's and the application's tables. A ResourceTable draws ids from its
 * IdSource and guards its map with its own mutex. ResourceTables guards its index of tables with a
 * separate mutex: it copies out the table pointers it needs while holding that lock, then releases
 * it before touching any table. Only close, drop_window and clear run on_close, and each does so
 * after every lock is released.
 */
#include "shell/resources/resource_table.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace tarvelo::shell {
namespace {

void close_all(const std::vector<std::shared_ptr<Resource>>& resources) {
  // Called only with resources already out of their table, so no table lock is held while close
  // actions run.
  for (const auto& resource : resources) resource->on_close();
}

}  // namespace

std::string invalid_resource_id(ResourceId id) { return "The resource id " + std::to_string(id) + " is invalid."; }

std::expected<ResourceId, std::string> random_resource_id() {
  ResourceId id = 0;
  while (true) {
    // Fills the whole id with random bytes; a short read or an interruption loops to draw again,
    // and any other error is reported with errno's text and number.
    ssize_t read = getrandom(&id, sizeof id, 0);
    if (read == static_cast<ssize_t>(sizeof id)) return id;
    if (read < 0 && errno != EINTR) {
      int error = errno;
      return std::unexpected("failed to read the entropy source: " + std::string(std::strerror(error)) +
                             " (os error " + std::to_string(error) + ")");
    }
  }
}

std::expected<ResourceId, std::string> ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  while (true) {
    auto id = draw_();
    // A failed draw is passed up as is; the table lock is held through every draw.
    if (!id) return id;
    // try_emplace leaves an existing entry untouched, so an id already in use just loops for
    // another draw.
    if (resources_.try_emplace(*id, resource).second) return *id;
  }
}

std::shared_ptr<Resource> ResourceTable::find(ResourceId id) const {
  std::lock_guard lock(mutex_);
  auto it = resources_.find(id);
  return it == resources_.end() ? nullptr : it->second;
}

std::shared_ptr<Resource> ResourceTable::take(ResourceId id) {
  std::lock_guard lock(mutex_);
  auto node = resources_.extract(id);
  return node ? std::move(node.mapped()) : nullptr;
}

std::vector<std::shared_ptr<Resource>> ResourceTable::take_all() {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<Resource>> out;
  out.reserve(resources_.size());
  // Moves each pointer out, then clears the emptied entries, leaving the table usable for later
  // adds.
  for (auto& [id, resource] : resources_) out.push_back(std::move(resource));
  resources_.clear();
  return out;
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(mutex_);
  return resources_.size();
}

ResourceTables::ResourceTables(IdSource draw)
    : draw_(std::move(draw)), application_(std::make_shared<ResourceTable>(draw_)) {}

void ResourceTables::open_window(const std::string& window, const std::vector<std::string>& webviews) {
  std::lock_guard lock(index_mutex_);
  // Opening a label again replaces its table with a new empty one without running the old one's
  // close actions.
  windows_[window] = std::make_shared<ResourceTable>(draw_);
  for (const std::string& webview : webviews) webviews_[webview] = std::make_shared<ResourceTable>(draw_);
  webviews_of_window_[window] = webviews;
}

void ResourceTables::drop_window(std::string_view window) {
  // Tables are moved out under the index lock and emptied only after it is released, so close
  // actions run with no lock held.
  std::vector<std::shared_ptr<ResourceTable>> dropped;
  {
    std::lock_guard lock(index_mutex_);
    auto labels = webviews_of_window_.find(window);
    if (labels != webviews_of_window_.end()) {
      for (const std::string& webview : labels->second) {
        if (auto it = webviews_.find(webview); it != webviews_.end()) {
          dropped.push_back(std::move(it->second));
          webviews_.erase(it);
        }
      }
      webviews_of_window_.erase(labels);
    }
    if (auto it = windows_.find(window); it != windows_.end()) {
      dropped.push_back(std::move(it->second));
      windows_.erase(it);
    }
  }
  for (const auto& table : dropped) close_all(table->take_all());
}

void ResourceTables::clear() {
  std::vector<std::shared_ptr<ResourceTable>> tables;
  {
    std::lock_guard lock(index_mutex_);
    for (const auto& [label, table] : webviews_) tables.push_back(table);
    for (const auto& [label, table] : windows_) tables.push_back(table);
    // The application table goes last, after the web view and window tables.
    tables.push_back(application_);
  }
  for (const auto& table : tables) close_all(table->take_all());
}

std::expected<ResourceId, std::string> ResourceTables::add(const bridge::WebViewLabels& caller, ResourceScope scope,
                                                           std::shared_ptr<Resource> resource) {
  std::shared_ptr<ResourceTable> table;
  {
    std::lock_guard lock(index_mutex_);
    switch (scope) {
      case ResourceScope::WebView: {
        auto it = webviews_.find(caller.webview);
        if (it == webviews_.end()) return std::unexpected(std::string("webview not found"));
        table = it->second;
        break;
      }
      case ResourceScope::Window: {
        auto it = windows_.find(caller.window);
        if (it == windows_.end()) return std::unexpected(std::string("window not found"));
        table = it->second;
        break;
      }
      case ResourceScope::Application: table = application_; break;
    }
  }
  return table->add(std::move(resource));
}

std::vector<std::shared_ptr<ResourceTable>> ResourceTables::tables_of(const bridge::WebViewLabels& caller) const {
  std::lock_guard lock(index_mutex_);
  std::vector<std::shared_ptr<ResourceTable>> out;
  if (auto it = webviews_.find(caller.webview); it != webviews_.end()) out.push_back(it->second);
  if (auto it = windows_.find(caller.window); it != windows_.end()) out.push_back(it->second);
  // The application table is always last and always present, so even a caller whose web view and
  // window are gone reaches it.
  out.push_back(application_);
  return out;
}

std::shared_ptr<Resource> ResourceTables::find(const bridge::WebViewLabels& caller, ResourceId id) const {
  for (const auto& table : tables_of(caller)) {
    if (auto resource = table->find(id)) return resource;
  }
  return nullptr;
}

std::expected<void, std::string> ResourceTables::close(const bridge::WebViewLabels& caller, ResourceId id) {
  for (const auto& table : tables_of(caller)) {
    if (auto resource = table->take(id)) {
      resource->on_close();
      return {};
    }
  }
  // Also reached when the id is held only by a table outside the caller's chain, such as another
  // window's.
  return std::unexpected(invalid_resource_id(id));
}

}  // namespace tarvelo::shell
