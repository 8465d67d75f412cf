#pragma once
// Events of the run loop, as the application hands them to every component (in store
// order) and then to its own run callback. Main thread.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/geometry.h"
#include "platform/platform.h"

namespace tarvelo::shell {

// A decision that listeners may veto while an event is being delivered.
class Preventable {
 public:
  void prevent() { prevented_ = true; }
  bool prevented() const { return prevented_; }

 private:
  bool prevented_ = false;
};

struct Ready {};

struct WindowResized { platform::Size physical_size; };
struct WindowMoved { platform::Point physical_position; };
struct WindowCloseRequested { Preventable* decision; };
struct WindowDestroyed {};
struct WindowFocused { bool focused; };
struct WindowScaleFactorChanged { double scale_factor; platform::Size physical_size; };
struct WindowThemeChanged { platform::Theme theme; };
struct WindowFileDrag { platform::DragEvent drag; };

struct WindowEvent {
  std::string label;
  std::variant<WindowResized, WindowMoved, WindowCloseRequested, WindowDestroyed, WindowFocused,
               WindowScaleFactorChanged, WindowThemeChanged, WindowFileDrag>
      event;
};

struct ExitRequested {
  std::optional<int> code;
  Preventable* decision;
};

struct Exit {};

struct Reopen { bool has_visible_windows; };

struct Opened { std::vector<std::string> urls; };

using RunEvent = std::variant<Ready, WindowEvent, ExitRequested, Exit, Reopen, Opened>;

}  // namespace tarvelo::shell
