#pragma once
// An owning reference to a GObject instance, released when the holder goes. Main thread
// only, like the GTK and WebKit objects it holds.

#include <glib-object.h>

#include <utility>

namespace tarvelo::platform::gtk {

template <typename T>
class GObjectRef {
 public:
  GObjectRef() = default;
  // Takes over a reference the caller already owns (a "transfer full" return value).
  static GObjectRef adopt(T* object) {
    GObjectRef ref;
    ref.object_ = object;
    return ref;
  }
  // Adds a reference of its own; floating references are sunk.
  static GObjectRef retain(T* object) {
    if (object != nullptr) g_object_ref_sink(object);
    return adopt(object);
  }

  GObjectRef(const GObjectRef&) = delete;
  GObjectRef& operator=(const GObjectRef&) = delete;
  GObjectRef(GObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectRef& operator=(GObjectRef&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  ~GObjectRef() { reset(); }

  void reset() {
    if (object_ != nullptr) g_object_unref(std::exchange(object_, nullptr));
  }
  // Hands the reference to the caller, who must unref it.
  T* release() { return std::exchange(object_, nullptr); }
  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

}  // namespace tarvelo::platform::gtk
