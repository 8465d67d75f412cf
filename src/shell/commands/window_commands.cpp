/*
 * Builds the "window" and "webview" command families, which answer the page's questions about
 * windows, web views and screens. Each handler runs off the main thread and hands a read to
 * MainThread::call, which blocks until the read has run. The read finds its target by label in the
 * WindowStore, queries the native object and builds the JSON reply. Lengths and coordinates given
 * in points are converted to physical pixels by scaling, rounding and clamping. Each family shares
 * one Access with all of its handlers, and QueryFamily::initialize fills it, so the handlers
 * depend on initialisation having happened first.
 */
#include "shell/commands/window_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/command_family.h"
#include "shell/services.h"

namespace tarvelo::shell {
namespace {

using bridge::command;
using bridge::CommandResult;
using bridge::Invocation;
using bridge::Run;
namespace json = boost::json;

// The optional `label` of a call: absent, null or empty means the caller's own.
using Label = std::optional<std::string>;
// An answer read on the main thread: the reply, or the error text.
using Answer = std::expected<json::value, std::string>;

// These texts are what the page receives as the error of a failed lookup or cursor read.
constexpr std::string_view kWindowNotFound = "window not found";
constexpr std::string_view kWebViewNotFound = "webview not found";
constexpr std::string_view kNoCursor = "failed to get cursor position";

// What the families reach once the application has started them. The pointers are set on
// the main thread during start-up, before any call can arrive, and never change.
struct Access {
  MainThread* main_thread = nullptr;
  WindowStore* windows = nullptr;
  const platform::Display* display = nullptr;
};

// A table of commands that needs the application's window services, with its page script.
class QueryFamily final : public CommandFamily {
 public:
  // The access object is the one the command lambdas captured, so filling it later reaches all of
  // them.
  QueryFamily(std::string name, std::vector<bridge::Command> commands, std::shared_ptr<Access> access,
              std::optional<std::string> script)
      : CommandFamily(std::move(name), std::move(commands)), access_(std::move(access)), script_(std::move(script)) {}

  // Replaces the whole shared Access in place; the lambdas hold the same shared_ptr, so from here
  // on they see the services.
  std::expected<void, std::string> initialize(ComponentServices& services, const json::value*) override {
    *access_ = Access{&services.main_thread, &services.windows, &services.display};
    return {};
  }
  // Returns the script given at construction unchanged, which may be none.
  std::optional<std::string> page_script() const override { return script_; }

 private:
  std::shared_ptr<Access> access_;
  std::optional<std::string> script_;
};

// --- physical pixels ---------------------------------------------------------------------

std::int64_t pixels(double points, double scale, double low, double high) {
  // The value is rounded after scaling; for example, 100.4 points at scale 2 gives 200.8, which
  // becomes 201.
  double value = std::round(points * scale);
  // The negated comparison also routes NaN to the lower bound; with a low of 0, a value of -3
  // gives 0.
  if (!(value >= low)) return static_cast<std::int64_t>(low);  // NaN too
  // Values above the bound are clamped; for example, 5e9 against the uint32 maximum gives
  // 4294967295.
  return static_cast<std::int64_t>(std::min(value, high));
}

json::value position_json(platform::Point point, double scale) {
  // Positions may be negative, so they are clamped to the int32 range.
  constexpr double low = std::numeric_limits<std::int32_t>::min();
  constexpr double high = std::numeric_limits<std::int32_t>::max();
  json::object out;
  out.emplace("x", pixels(point.x, scale, low, high));
  out.emplace("y", pixels(point.y, scale, low, high));
  return out;
}

json::value size_json(platform::Size size, double scale) {
  // Sizes are clamped from 0 up to the uint32 maximum.
  constexpr double high = std::numeric_limits<std::uint32_t>::max();
  json::object out;
  out.emplace("width", pixels(size.width, scale, 0, high));
  out.emplace("height", pixels(size.height, scale, 0, high));
  return out;
}

json::value monitor_json(const platform::Screen& screen) {
  // Every field uses this screen's own factor: size and position come from the full frame, and the
  // work area comes from visible_frame.
  const double scale = screen.scale_factor;
  json::object work_area;
  work_area.emplace("position", position_json(screen.visible_frame.origin, scale));
  work_area.emplace("size", size_json(screen.visible_frame.size, scale));
  json::object out;
  // A screen without a name gives null.
  out.emplace("name", screen.name ? json::value(*screen.name) : json::value(nullptr));
  out.emplace("size", size_json(screen.frame.size, scale));
  out.emplace("position", position_json(screen.frame.origin, scale));
  out.emplace("workArea", std::move(work_area));
  out.emplace("scaleFactor", scale);
  return out;
}

// No screen gives a JSON null, not an error.
json::value optional_monitor(const std::optional<platform::Screen>& screen) {
  return screen ? monitor_json(*screen) : json::value(nullptr);
}

// A screen's frame in physical pixels, as its Monitor reply gives it.
bool physically_contains(const platform::Screen& screen, double x, double y) {
  // Each edge is rounded exactly as monitor_json rounds it, so a point read from a Monitor reply
  // maps back to that screen. Left and top are inclusive, right and bottom exclusive: origin x
  // 100, width 50 at scale 2 covers x from 200 up to 299.
  const double scale = screen.scale_factor;
  const double left = std::round(screen.frame.origin.x * scale);
  const double top = std::round(screen.frame.origin.y * scale);
  return x >= left && y >= top && x < left + std::round(screen.frame.size.width * scale) &&
         y < top + std::round(screen.frame.size.height * scale);
}

// The scale that turns a point on the screens into pixels: that of the screen holding it,
// else that of the primary screen.
double scale_at(const std::vector<platform::Screen>& screens, platform::Point point) {
  // First comes the first screen whose frame, in points, holds the point, then the primary screen,
  // then the first screen; with no screens the scale is 1.0.
  for (const platform::Screen& screen : screens) {
    if (screen.frame.contains(point)) return screen.scale_factor;
  }
  for (const platform::Screen& screen : screens) {
    if (screen.primary) return screen.scale_factor;
  }
  return screens.empty() ? 1.0 : screens.front().scale_factor;
}

// --- reaching the main thread ------------------------------------------------------------

CommandResult to_result(std::expected<Answer, std::string> answer) {
  // There are two layers of failure: the outer one comes from the main-thread call itself and the
  // inner one from the read. Either becomes a JSON string error.
  if (!answer) return std::unexpected(json::value(answer.error()));
  if (!*answer) return std::unexpected(json::value(answer->error()));
  return std::move(**answer);
}

// Runs `read` on the main thread with the display. The call blocks until it has run.
template <class Read>
CommandResult on_display(const Access& access, Read read) {
  // The lambda captures read and access by reference, which holds only because call blocks until
  // the lambda has run.
  return to_result(access.main_thread->call([&]() -> Answer { return read(*access.display); }, kNoAnswer));
}

// Runs `read` on the main thread with the target window: the one named by `label`, or
// the caller's own. A window that has closed meanwhile is not found.
template <class Read>
CommandResult on_window(const Access& access, const Invocation& call, const Label& label, Read read) {
  // The label is resolved into a copy before the hop, so an absent or empty label means the window
  // of the calling web view.
  std::string target = label && !label->empty() ? *label : call.webview().window;
  return to_result(access.main_thread->call(
      [&]() -> Answer {
        // The lookup runs on the main thread, so it sees the store as it is at that moment; a
        // record without a native window counts as missing.
        WindowRecord* record = access.windows->window(target);
        if (!record || !record->native) return std::unexpected(std::string(kWindowNotFound));
        return read(*record->native);
      },
      kNoAnswer));
}

// As on_window, for a web view and the window that holds it.
template <class Read>
CommandResult on_webview(const Access& access, const Invocation& call, const Label& label, Read read) {
  // Here the default target is the calling web view's own label, not its window's label.
  std::string target = label && !label->empty() ? *label : call.webview().webview;
  return to_result(access.main_thread->call(
      [&]() -> Answer {
        WebViewRecord* webview = access.windows->webview(target);
        // The holding window is found through the web view's window_label, and any missing record
        // or native object gives "webview not found".
        WindowRecord* window = webview ? access.windows->window(webview->window_label) : nullptr;
        if (!webview || !webview->native || !window || !window->native) {
          return std::unexpected(std::string(kWebViewNotFound));
        }
        return read(*webview->native, *window->native);
      },
      kNoAnswer));
}

// --- the tables --------------------------------------------------------------------------

using Window = platform::NativeWindow;

// A window command that reads one value: command(label) -> read(window).
template <class Read>
bridge::Command window_query(std::string_view name, const std::shared_ptr<Access>& access, Read read) {
  // The label arrives by value and read is copied into the command, so the command owns everything
  // it needs.
  return command<Label>(name, Run::Async, {"label"}, [access, read](Invocation& call, Label label) -> CommandResult {
    return on_window(*access, call, label, [&](Window& window) -> Answer { return read(window); });
  });
}

bridge::Command window_flag(std::string_view name, const std::shared_ptr<Access>& access,
                            bool (Window::*flag)() const) {
  // Calls the given const member function on the window and replies with its boolean.
  return window_query(name, access, [flag](Window& window) { return json::value((window.*flag)()); });
}

}  // namespace

std::unique_ptr<Component> make_window_commands(std::optional<std::string> page_script) {
  // One Access serves every handler below and the family, which fills it.
  auto access = std::make_shared<Access>();
  std::vector<bridge::Command> commands = {
      command<>("get_all_windows", Run::Async, {},
                [access](Invocation&) -> CommandResult {
                  return to_result(access->main_thread->call(
                      [&]() -> Answer {
                        json::array labels;
                        // Labels follow the order in which windows() yields the records.
                        for (const WindowRecord* record : access->windows->windows()) labels.emplace_back(record->label);
                        return labels;
                      },
                      kNoAnswer));
                }),
      window_query("title", access, [](Window& w) { return json::value(w.title()); }),
      window_query("scale_factor", access, [](Window& w) { return json::value(w.scale_factor()); }),
      window_query("inner_position", access,
                   [](Window& w) { return position_json(w.content_frame().origin, w.scale_factor()); }),
      window_query("outer_position", access,
                   [](Window& w) { return position_json(w.outer_frame().origin, w.scale_factor()); }),
      window_query("inner_size", access,
                   [](Window& w) { return size_json(w.content_frame().size, w.scale_factor()); }),
      window_query("outer_size", access,
                   [](Window& w) { return size_json(w.outer_frame().size, w.scale_factor()); }),
      window_flag("is_fullscreen", access, &Window::is_fullscreen),
      window_flag("is_minimized", access, &Window::is_minimized),
      window_flag("is_maximized", access, &Window::is_maximized),
      window_flag("is_focused", access, &Window::is_focused),
      window_flag("is_decorated", access, &Window::is_decorated),
      window_flag("is_resizable", access, &Window::is_resizable),
      window_flag("is_maximizable", access, &Window::is_maximizable),
      window_flag("is_minimizable", access, &Window::is_minimizable),
      window_flag("is_closable", access, &Window::is_closable),
      window_flag("is_visible", access, &Window::is_visible),
      window_flag("is_enabled", access, &Window::is_enabled),
      window_flag("is_always_on_top", access, &Window::is_always_on_top),
      // The window follows the application's appearance (it sets no theme of its own).
      command<Label>("theme", Run::Async, {"label"},
                     [access](Invocation& call, Label label) -> CommandResult {
                       return on_window(*access, call, label, [&](Window&) -> Answer {
                         // The theme comes from the display, and the window is looked up only so
                         // that a missing window gives "window not found".
                         return json::value(access->display->theme() == platform::Theme::Dark ? "dark" : "light");
                       });
                     }),
      window_query("current_monitor", access, [](Window& w) { return optional_monitor(w.current_screen()); }),
      command<Label>("primary_monitor", Run::Async, {"label"},
                     [access](Invocation& call, Label label) -> CommandResult {
                       return on_window(*access, call, label, [&](Window&) -> Answer {
                         // As with theme, the window only has to exist. The first screen marked
                         // primary is returned, or null when none is marked.
                         for (const platform::Screen& screen : access->display->screens()) {
                           if (screen.primary) return monitor_json(screen);
                         }
                         return json::value(nullptr);
                       });
                     }),
      command<>("available_monitors", Run::Async, {},
                [access](Invocation&) -> CommandResult {
                  return on_display(*access, [](const platform::Display& display) -> Answer {
                    json::array monitors;
                    // Lists every screen in the order screens() gives them.
                    for (const platform::Screen& screen : display.screens()) monitors.push_back(monitor_json(screen));
                    return monitors;
                  });
                }),
      command<double, double>("monitor_from_point", Run::Async, {"x", "y"},
                              [access](Invocation&, double x, double y) -> CommandResult {
                                // x and y are taken as physical pixels, and the first screen whose
                                // rounded pixel frame holds them wins; no match gives null.
                                return on_display(*access, [x, y](const platform::Display& display) -> Answer {
                                  for (const platform::Screen& screen : display.screens()) {
                                    if (physically_contains(screen, x, y)) return monitor_json(screen);
                                  }
                                  return json::value(nullptr);
                                });
                              }),
      command<>("cursor_position", Run::Async, {},
                [access](Invocation&) -> CommandResult {
                  return on_display(*access, [](const platform::Display& display) -> Answer {
                    std::optional<platform::Point> cursor = display.cursor_position();
                    if (!cursor) return std::unexpected(std::string(kNoCursor));
                    // The point is scaled by the factor of the screen under the cursor and sent
                    // without rounding. For example, (10.5, 20) at scale 2 gives (21, 40).
                    const double scale = scale_at(display.screens(), *cursor);
                    json::object out;
                    out.emplace("x", cursor->x * scale);
                    out.emplace("y", cursor->y * scale);
                    return out;
                  });
                }),
      // The drag region's double click: a resizable window is restored when maximised,
      // otherwise maximised if it may be; a window that cannot be resized stays as it is.
      window_query("internal_toggle_maximize", access,
                   [](Window& w) {
                     // Nothing changes unless the window is resizable; a maximised window is
                     // restored even when it is not maximizable.
                     if (w.is_resizable()) {
                       if (w.is_maximized()) {
                         w.set_maximized(false);
                       } else if (w.is_maximizable()) {
                         w.set_maximized(true);
                       }
                     }
                     // The reply is null whether or not the window changed.
                     return json::value(nullptr);
                   }),
  };
  // activity_name and scene_identifier are granted but left out: activities and scenes
  // exist on mobile systems only, so a call gets "Command … not found" from dispatch.
  return std::make_unique<QueryFamily>("window", std::move(commands), access, std::move(page_script));
}

std::unique_ptr<Component> make_webview_commands(std::optional<std::string> page_script) {
  // The webview family gets its own Access, filled by its own initialize.
  auto access = std::make_shared<Access>();
  std::vector<bridge::Command> commands = {
      command<>("get_all_webviews", Run::Async, {},
                [access](Invocation&) -> CommandResult {
                  return to_result(access->main_thread->call(
                      [&]() -> Answer {
                        // Window by window, in the order the windows were opened.
                        json::array references;
                        for (const WindowRecord* window : access->windows->windows()) {
                          for (const std::string& label : window->webview_labels) {
                            // Labels whose web view record is gone are skipped, so the reply lists
                            // only live web views.
                            if (!access->windows->webview(label)) continue;
                            json::object reference;
                            reference.emplace("windowLabel", window->label);
                            reference.emplace("label", label);
                            references.push_back(std::move(reference));
                          }
                        }
                        return references;
                      },
                      kNoAnswer));
                }),
      command<Label>("webview_position", Run::Async, {"label"},
                     [access](Invocation& call, Label label) -> CommandResult {
                       return on_webview(*access, call, label,
                                         [](platform::NativeWebView& view, Window& window) -> Answer {
                                           // Web view bounds are converted to pixels with the
                                           // scale factor of the window that holds the web view.
                                           return position_json(view.bounds().origin, window.scale_factor());
                                         });
                     }),
      command<Label>("webview_size", Run::Async, {"label"},
                     [access](Invocation& call, Label label) -> CommandResult {
                       return on_webview(*access, call, label,
                                         [](platform::NativeWebView& view, Window& window) -> Answer {
                                           return size_json(view.bounds().size, window.scale_factor());
                                         });
                     }),
  };
  // internal_toggle_devtools is granted but left out: the web inspector is not built into
  // this program, so a call gets "Command … not found" from dispatch.
  return std::make_unique<QueryFamily>("webview", std::move(commands), access, std::move(page_script));
}

}  // namespace tarvelo::shell
