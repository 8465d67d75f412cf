/*
 * Turns the JSON form of a window's configuration into a WindowEntry. Reader specialisations teach
 * the generic JSON reader the entry's compound and enumerated field types. A table pairs each
 * camelCase key with a setter that reads a value into one member through a pointer-to-member.
 * parse_window_entry walks the object's members and looks each key up among the camelCase names
 * and their kebab-case aliases. It applies the matching setter, so members the object omits keep
 * the defaults the struct declares, and the first unknown key or badly typed value ends the parse
 * with an error.
 */
#include "context/window_entry.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include <boost/json/parse.hpp>

#include "support/json/reader.h"

namespace tarvelo::json {

using context::BackgroundThrottling;
using context::Colour;
using context::LogicalPosition;
using context::OverflowMargin;
using context::PreventOverflow;
using context::ScrollBarStyle;
using context::ThemeSetting;
using context::TitleBarStyle;
using context::WindowEffects;
using context::WindowUrl;

template <>
struct Reader<LogicalPosition> {
  // Both coordinates are required and any other key is rejected. The unknown-key check runs first,
  // so an object with an extra key fails on that key even when x or y is also missing.
  static std::expected<LogicalPosition, Error> read(const boost::json::value& value) {
    if (!value.is_object()) return std::unexpected(invalid_type(value, "struct LogicalPosition"));
    LogicalPosition out;
    ObjectReader reader(value.get_object(), {"x", "y"});
    if (auto e = reader.unknown()) return std::unexpected(*e);
    if (auto e = reader.required("x", out.x)) return std::unexpected(*e);
    if (auto e = reader.required("y", out.y)) return std::unexpected(*e);
    return out;
  }
};

template <>
struct Reader<PreventOverflow> {
  // A bare boolean sets only the flag: false gives {false, no margin} and true gives {true, no
  // margin}. An object is read as a margin and always enables the check, so {"width": 10,
  // "height": 20} reads as {true, {10, 20}}.
  static std::expected<PreventOverflow, Error> read(const boost::json::value& value) {
    if (value.is_bool()) return PreventOverflow{value.get_bool(), std::nullopt};
    if (!value.is_object()) return std::unexpected(invalid_type(value, "a boolean or a margin"));
    OverflowMargin margin;
    ObjectReader reader(value.get_object(), {"width", "height"});
    if (auto e = reader.unknown()) return std::unexpected(*e);
    if (auto e = reader.required("width", margin.width)) return std::unexpected(*e);
    if (auto e = reader.required("height", margin.height)) return std::unexpected(*e);
    return PreventOverflow{true, margin};
  }
};

// A colour: "#rgb", "#rrggbb", "#rrggbbaa", or [r, g, b] / [r, g, b, a].
template <>
struct Reader<Colour> {
  // Arrays take three or four channel numbers, each read by the uint8_t reader. Strings must be
  // '#' followed only by hex digits, in the short, six-digit or eight-digit form.
  static std::expected<Colour, Error> read(const boost::json::value& value) {
    constexpr std::string_view kExpected = "a colour (\"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a])";
    if (value.is_array()) {
      const auto& parts = value.get_array();
      if (parts.size() < 3 || parts.size() > 4) return std::unexpected(invalid_length(parts.size(), kExpected));
      // Alpha starts at 255, so a three-element array such as [10, 20, 30] reads as the opaque
      // colour {10, 20, 30, 255}.
      std::uint8_t channels[4] = {0, 0, 0, 255};
      for (std::size_t i = 0; i < parts.size(); ++i) {
        auto channel = Reader<std::uint8_t>::read(parts[i]);
        if (!channel) return std::unexpected(channel.error());
        channels[i] = *channel;
      }
      return Colour{channels[0], channels[1], channels[2], channels[3]};
    }
    if (!value.is_string()) return std::unexpected(invalid_type(value, kExpected));
    std::string_view text = value.get_string();
    // Every string-form failure reports the whole text, quoted, against the same expected
    // description.
    auto bad = [&] { return std::unexpected(invalid_value("string \"" + std::string(text) + "\"", kExpected)); };
    if (text.empty() || text[0] != '#') return bad();
    std::string_view digits = text.substr(1);
    // All digits are checked before any conversion, so std::stoi below only ever sees one or two
    // hex digits.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
      return bad();
    }
    // One or two hex digits are at most 0xff, so the cast to a channel keeps the value.
    auto hex = [](std::string_view two) { return static_cast<std::uint8_t>(std::stoi(std::string(two), nullptr, 16)); };
    // The short form doubles each digit: "#f80" becomes ff, 88, 00, that is {255, 136, 0, 255}.
    if (digits.size() == 3) {
      auto expand = [&](char c) { return hex(std::string{c, c}); };
      return Colour{expand(digits[0]), expand(digits[1]), expand(digits[2]), 255};
    }
    // Only 6 or 8 digits remain valid, so "#12345" and a bare "#" (zero digits) give the error.
    // With six digits alpha is 255; with eight the last pair sets it, so "#00000080" has alpha
    // 128.
    if (digits.size() != 6 && digits.size() != 8) return bad();
    return Colour{hex(digits.substr(0, 2)), hex(digits.substr(2, 2)), hex(digits.substr(4, 2)),
                  digits.size() == 8 ? hex(digits.substr(6, 2)) : std::uint8_t{255}};
  }
};

template <>
struct Reader<WindowEffects> {
  // Only effects is required. state, radius and color stay empty when absent, and color goes
  // through the Colour reader above.
  static std::expected<WindowEffects, Error> read(const boost::json::value& value) {
    if (!value.is_object()) return std::unexpected(invalid_type(value, "struct WindowEffectsConfig"));
    WindowEffects out;
    ObjectReader reader(value.get_object(), {"effects", "state", "radius", "color"});
    if (auto e = reader.unknown()) return std::unexpected(*e);
    if (auto e = reader.required("effects", out.effects)) return std::unexpected(*e);
    if (auto e = reader.optional("state", out.state)) return std::unexpected(*e);
    if (auto e = reader.optional("radius", out.radius)) return std::unexpected(*e);
    if (auto e = reader.optional("color", out.color)) return std::unexpected(*e);
    return out;
  }
};

template <>
struct Reader<ThemeSetting> {
  // The shared variant reader maps the text to one of the two listed names, "light" or "dark".
  static std::expected<ThemeSetting, Error> read(const boost::json::value& value) {
    static constexpr std::pair<std::string_view, ThemeSetting> kVariants[] = {
        {"light", ThemeSetting::Light}, {"dark", ThemeSetting::Dark}};
    return read_variant<ThemeSetting>(value, kVariants);
  }
};

// Compared without regard to case; any other text means "Visible".
template <>
struct Reader<TitleBarStyle> {
  // Non-strings are rejected, but every string is accepted. The text is lower-cased first, so
  // "OVERLAY" gives Overlay, while an unrecognised word such as "hidden" gives Visible rather than
  // an error.
  static std::expected<TitleBarStyle, Error> read(const boost::json::value& value) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
    std::string text(value.get_string());
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    if (text == "transparent") return TitleBarStyle::Transparent;
    if (text == "overlay") return TitleBarStyle::Overlay;
    return TitleBarStyle::Visible;
  }
};

template <>
struct Reader<BackgroundThrottling> {
  // The shared variant reader maps the text onto the three lower-case names listed.
  static std::expected<BackgroundThrottling, Error> read(const boost::json::value& value) {
    static constexpr std::pair<std::string_view, BackgroundThrottling> kVariants[] = {
        {"disabled", BackgroundThrottling::Disabled},
        {"suspend", BackgroundThrottling::Suspend},
        {"throttle", BackgroundThrottling::Throttle}};
    return read_variant<BackgroundThrottling>(value, kVariants);
  }
};

template <>
struct Reader<ScrollBarStyle> {
  // The second variant's name is the camelCase "fluentOverlay", unlike the all-lower-case names of
  // the other enumerations.
  static std::expected<ScrollBarStyle, Error> read(const boost::json::value& value) {
    static constexpr std::pair<std::string_view, ScrollBarStyle> kVariants[] = {
        {"default", ScrollBarStyle::Default}, {"fluentOverlay", ScrollBarStyle::FluentOverlay}};
    return read_variant<ScrollBarStyle>(value, kVariants);
  }
};

// A URL with a scheme is external; anything else names a compiled-in asset.
template <>
struct Reader<WindowUrl> {
  static std::expected<WindowUrl, Error> read(const boost::json::value& value) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
    std::string text(value.get_string());
    auto colon = text.find(':');
    bool has_scheme = colon != std::string::npos && colon > 0 &&
                      std::isalpha(static_cast<unsigned char>(text[0])) &&
                      std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), [](unsigned char c) {
                        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
                      });
    return WindowUrl{!has_scheme, std::move(text)};
  }
};

template <>
struct Reader<std::array<std::uint8_t, 16>> {
  // Reads the value as a byte vector first, so element errors come from the vector reader. It then
  // insists on exactly 16 elements: 15 or 17 bytes give a length error that names the count.
  static std::expected<std::array<std::uint8_t, 16>, Error> read(const boost::json::value& value) {
    auto bytes = Reader<std::vector<std::uint8_t>>::read(value);
    if (!bytes) return std::unexpected(bytes.error());
    if (bytes->size() != 16) return std::unexpected(invalid_length(bytes->size(), "an array of length 16"));
    std::array<std::uint8_t, 16> out{};
    std::copy(bytes->begin(), bytes->end(), out.begin());
    return out;
  }
};

}  // namespace tarvelo::json

namespace tarvelo::context {
namespace {

using Setter = std::function<std::optional<json::Error>(const boost::json::value&, WindowEntry&)>;

// One row of the settings table: the JSON key and the function that reads a value into the
// matching WindowEntry member.
struct Setting {
  std::string_view key;
  Setter set;
};

template <class T>
Setting setting(std::string_view key, T WindowEntry::*member) {
  return {key, [member](const boost::json::value& value, WindowEntry& entry) -> std::optional<json::Error> {
            auto result = json::Reader<T>::read(value);
            // On failure the member is left untouched, and the caller stops at the first error.
            if (!result) return std::move(result.error());
            entry.*member = std::move(*result);
            return std::nullopt;
          }};
}

// A function-local static, built once on first use; C++ makes that initialisation thread-safe.
// This order is the order window_entry_keys reports.
const std::vector<Setting>& settings() {
  static const std::vector<Setting> table = {
      setting("label", &WindowEntry::label),
      setting("create", &WindowEntry::create),
      setting("url", &WindowEntry::url),
      setting("userAgent", &WindowEntry::user_agent),
      setting("dragDropEnabled", &WindowEntry::drag_drop_enabled),
      setting("center", &WindowEntry::center),
      setting("x", &WindowEntry::x),
      setting("y", &WindowEntry::y),
      setting("width", &WindowEntry::width),
      setting("height", &WindowEntry::height),
      setting("minWidth", &WindowEntry::min_width),
      setting("minHeight", &WindowEntry::min_height),
      setting("maxWidth", &WindowEntry::max_width),
      setting("maxHeight", &WindowEntry::max_height),
      setting("preventOverflow", &WindowEntry::prevent_overflow),
      setting("resizable", &WindowEntry::resizable),
      setting("maximizable", &WindowEntry::maximizable),
      setting("minimizable", &WindowEntry::minimizable),
      setting("closable", &WindowEntry::closable),
      setting("title", &WindowEntry::title),
      setting("fullscreen", &WindowEntry::fullscreen),
      setting("focus", &WindowEntry::focus),
      setting("focusable", &WindowEntry::focusable),
      setting("transparent", &WindowEntry::transparent),
      setting("maximized", &WindowEntry::maximized),
      setting("visible", &WindowEntry::visible),
      setting("decorations", &WindowEntry::decorations),
      setting("alwaysOnBottom", &WindowEntry::always_on_bottom),
      setting("alwaysOnTop", &WindowEntry::always_on_top),
      setting("visibleOnAllWorkspaces", &WindowEntry::visible_on_all_workspaces),
      setting("contentProtected", &WindowEntry::content_protected),
      setting("skipTaskbar", &WindowEntry::skip_taskbar),
      setting("windowClassname", &WindowEntry::window_classname),
      setting("theme", &WindowEntry::theme),
      setting("titleBarStyle", &WindowEntry::title_bar_style),
      setting("trafficLightPosition", &WindowEntry::traffic_light_position),
      setting("hiddenTitle", &WindowEntry::hidden_title),
      setting("acceptFirstMouse", &WindowEntry::accept_first_mouse),
      setting("tabbingIdentifier", &WindowEntry::tabbing_identifier),
      setting("additionalBrowserArgs", &WindowEntry::additional_browser_args),
      setting("shadow", &WindowEntry::shadow),
      setting("windowEffects", &WindowEntry::window_effects),
      setting("incognito", &WindowEntry::incognito),
      setting("parent", &WindowEntry::parent),
      setting("proxyUrl", &WindowEntry::proxy_url),
      setting("zoomHotkeysEnabled", &WindowEntry::zoom_hotkeys_enabled),
      setting("browserExtensionsEnabled", &WindowEntry::browser_extensions_enabled),
      setting("useHttpsScheme", &WindowEntry::use_https_scheme),
      setting("devtools", &WindowEntry::devtools),
      setting("backgroundColor", &WindowEntry::background_color),
      setting("backgroundThrottling", &WindowEntry::background_throttling),
      setting("javascriptDisabled", &WindowEntry::javascript_disabled),
      setting("allowLinkPreview", &WindowEntry::allow_link_preview),
      setting("disableInputAccessoryView", &WindowEntry::disable_input_accessory_view),
      setting("dataDirectory", &WindowEntry::data_directory),
      setting("dataStoreIdentifier", &WindowEntry::data_store_identifier),
      setting("scrollBarStyle", &WindowEntry::scroll_bar_style),
      setting("activityName", &WindowEntry::activity_name),
      setting("createdByActivityName", &WindowEntry::created_by_activity_name),
      setting("requestedBySceneIdentifier", &WindowEntry::requested_by_scene_identifier),
      setting("generalAutofillEnabled", &WindowEntry::general_autofill_enabled),
  };
  return table;
}

// Inserts a hyphen before each upper-case ASCII letter and lowers that letter, so
// "dragDropEnabled" becomes "drag-drop-enabled". A one-word key such as "x" comes back unchanged.
std::string kebab_case(std::string_view camel) {
  std::string out;
  for (char c : camel) {
    if (std::isupper(static_cast<unsigned char>(c))) {
      out += '-';
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else {
      out += c;
    }
  }
  return out;
}

// Every key the JSON form accepts, mapped to its setting.
const std::vector<std::pair<std::string, const Setting*>>& accepted_keys() {
  // The pointers refer to rows of the static settings table, which is never resized, so they stay
  // valid for the life of the program.
  static const auto keys = [] {
    std::vector<std::pair<std::string, const Setting*>> out;
    for (const Setting& s : settings()) {
      out.emplace_back(std::string(s.key), &s);
      std::string alias = kebab_case(s.key);
      // An alias is added only when it differs from the key, so one-word keys appear once.
      // windowClassname gets no alias, so "window-classname" is rejected as unknown.
      if (alias != s.key && s.key != "windowClassname") out.emplace_back(std::move(alias), &s);
    }
    return out;
  }();
  return keys;
}

}  // namespace

const std::vector<std::string_view>& window_entry_keys() {
  // Collected once from the settings table, in its order. The views point at the table's key
  // literals, so they never dangle.
  static const auto keys = [] {
    std::vector<std::string_view> out;
    for (const Setting& s : settings()) out.push_back(s.key);
    return out;
  }();
  return keys;
}

std::expected<WindowEntry, std::string> parse_window_entry(const boost::json::value& json) {
  // A non-object is rejected at once; an empty object yields an entry with every default.
  if (!json.is_object()) return std::unexpected(json::invalid_type(json, "struct WindowConfig"));
  WindowEntry entry;
  // Members are applied in the object's order. If a key appears in both forms, such as "userAgent"
  // and "user-agent", both setters write the same member and the later one wins.
  for (const auto& member : json.get_object()) {
    const auto& keys = accepted_keys();
    auto it = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.first == member.key(); });
    // The unknown-field message offers only the camelCase names, never the kebab-case aliases.
    if (it == keys.end()) return std::unexpected(json::unknown_field(member.key(), window_entry_keys()));
    // The first setter that fails ends the parse, and the partly filled entry is discarded.
    if (auto error = it->second->set(member.value(), entry)) return std::unexpected(std::move(*error));
  }
  return entry;
}

std::expected<WindowEntry, std::string> parse_window_entry_text(std::string_view json_text) {
  boost::system::error_code ec;
  // The parse does not throw. For malformed text, the error code's message is the whole error, and
  // nothing is read into an entry.
  boost::json::value value = boost::json::parse(json_text, ec);
  if (ec) return std::unexpected(ec.message());
  return parse_window_entry(value);
}

}  // namespace tarvelo::context
