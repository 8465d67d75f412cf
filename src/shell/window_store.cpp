/*
 * Keeps windows in a map ordered by id and web views in a map keyed by label, linked through
 * labels: a window record lists its web views' labels, and each web view names its window. Removal
 * hands the native objects back to the caller instead of destroying them.
 */
#include "shell/window_store.h"

namespace tarvelo::shell {

// Scans in id order and answers the first window with this label, or null.
WindowRecord* WindowStore::window(std::string_view label) {
  for (auto& [id, record] : windows_) {
    if (record.label == label) return &record;
  }
  return nullptr;
}

WebViewRecord* WindowStore::webview(std::string_view label) {
  auto it = webviews_.find(label);
  return it == webviews_.end() ? nullptr : &it->second;
}

std::vector<const WindowRecord*> WindowStore::windows() const {
  std::vector<const WindowRecord*> out;
  for (const auto& [id, record] : windows_) out.push_back(&record);
  return out;
}

std::vector<const WebViewRecord*> WindowStore::webviews() const {
  std::vector<const WebViewRecord*> out;
  for (const auto& [label, record] : webviews_) out.push_back(&record);
  return out;
}

void WindowStore::add(std::string label, std::unique_ptr<platform::NativeWindow> window,
                      std::unique_ptr<platform::NativeWebView> webview) {
  std::uint32_t id = next_id_++;
  webviews_.emplace(label, WebViewRecord{label, label, std::move(webview)});
  windows_.emplace(id, WindowRecord{id, label, std::move(window), {label}});
}

WindowStore::Released WindowStore::remove(std::string_view label) {
  Released released;
  for (auto it = windows_.begin(); it != windows_.end(); ++it) {
    // Only the first window with the label is removed; the break is needed because erase
    // invalidates `it`.
    if (it->second.label != label) continue;
    released.window = std::move(it->second.native);
    for (const auto& webview_label : it->second.webview_labels) {
      if (auto view = webviews_.find(webview_label); view != webviews_.end()) {
        released.webviews.push_back(std::move(view->second.native));
        webviews_.erase(view);
      }
    }
    windows_.erase(it);
    break;
  }
  return released;
}

void WindowStore::clear() {
  // Web views go first, so each one is released while its window still exists.
  webviews_.clear();
  windows_.clear();
}

}  // namespace tarvelo::shell
