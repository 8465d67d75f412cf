#pragma once
// The settings of one window, as the configuration record carries them. Any thread
// (plain values).

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/fwd.hpp>

namespace tarvelo::context {

struct LogicalPosition {
  double x = 0;
  double y = 0;
  bool operator==(const LogicalPosition&) const = default;
};

struct OverflowMargin {
  double width = 0;
  double height = 0;
  bool operator==(const OverflowMargin&) const = default;
};

// `preventOverflow`: either a flag or a margin to keep from the screen's edges.
struct PreventOverflow {
  bool enabled = true;
  std::optional<OverflowMargin> margin;
  bool operator==(const PreventOverflow&) const = default;
};

struct Colour {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
  bool operator==(const Colour&) const = default;
};

struct WindowEffects {
  std::vector<std::string> effects;
  std::optional<std::string> state;
  std::optional<double> radius;
  std::optional<Colour> color;
  bool operator==(const WindowEffects&) const = default;
};

enum class ThemeSetting { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };
enum class ScrollBarStyle { Default, FluentOverlay };

// The window's `url`: an absolute URL, or the path of a compiled-in asset.
struct WindowUrl {
  bool is_asset = true;
  std::string value = "index.html";
  bool operator==(const WindowUrl&) const = default;
};

inline constexpr std::string_view kDefaultWindowTitle = "Untitled window";

struct WindowEntry {
  std::string label = "main";
  bool create = true;
  WindowUrl url;
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<PreventOverflow> prevent_overflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title{kDefaultWindowTitle};
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_classname;
  std::optional<ThemeSetting> theme;
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;
  std::optional<LogicalPosition> traffic_light_position;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<WindowEffects> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  std::optional<Colour> background_color;
  std::optional<BackgroundThrottling> background_throttling;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  std::optional<std::string> data_directory;
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;
  std::optional<std::string> activity_name;
  std::optional<std::string> created_by_activity_name;
  std::optional<std::string> requested_by_scene_identifier;
  bool general_autofill_enabled = true;

  bool operator==(const WindowEntry&) const = default;
};

// The number of settings a window entry has.
inline constexpr std::size_t kWindowSettingCount = 61;

// Reads an entry from its JSON form: an object whose keys are the settings' camelCase
// names (every name of more than one word but `windowClassname` also in kebab case).
// Absent keys keep their defaults; unknown keys and wrong types are errors.
std::expected<WindowEntry, std::string> parse_window_entry(const boost::json::value& json);
std::expected<WindowEntry, std::string> parse_window_entry_text(std::string_view json_text);

// The camelCase keys in setting order.
const std::vector<std::string_view>& window_entry_keys();

}  // namespace tarvelo::context
