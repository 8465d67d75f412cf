#pragma once
// The open windows and their web views, by label. A window is in the store from the
// moment its native window exists until the native window is destroyed. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tarvelo::shell {

// One web view and the window it fills.
struct WebViewRecord {
  std::string label;
  std::string window_label;
  std::unique_ptr<platform::NativeWebView> native;
};

struct WindowRecord {
  std::uint32_t id = 0;
  std::string label;
  std::unique_ptr<platform::NativeWindow> native;
  std::vector<std::string> webview_labels;
};

class WindowStore {
 public:
  // `begin_close` runs the close sequence of the window with that label.
  explicit WindowStore(std::function<void(std::string_view label)> begin_close)
      : begin_close_(std::move(begin_close)) {}

  WindowRecord* window(std::string_view label);
  WebViewRecord* webview(std::string_view label);
  std::vector<const WindowRecord*> windows() const;
  std::vector<const WebViewRecord*> webviews() const;
  bool empty() const { return windows_.empty(); }

  // Begins the close sequence as if the user had clicked the window's close button.
  void close(std::string_view label) { begin_close_(label); }

  // For the application, which creates and destroys windows.
  // Adds a window with one web view of the same label, under a new id.
  void add(std::string label, std::unique_ptr<platform::NativeWindow> window,
           std::unique_ptr<platform::NativeWebView> webview);
  // The native objects of a window that is gone, for releasing once no call stack holds them.
  struct Released {
    std::unique_ptr<platform::NativeWindow> window;
    std::vector<std::unique_ptr<platform::NativeWebView>> webviews;
  };
  // Forgets the window and its web views; nothing when there is no such window.
  Released remove(std::string_view label);
  // Releases every web view, then every window.
  void clear();

 private:
  std::function<void(std::string_view)> begin_close_;
  std::map<std::uint32_t, WindowRecord> windows_;
  std::map<std::string, WebViewRecord, std::less<>> webviews_;
  std::uint32_t next_id_ = 1;
};

}  // namespace tarvelo::shell
