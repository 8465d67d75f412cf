#pragma once
// The menu bar as data: what the application builds and a backend installs.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvelo::platform {

// Items that act through the system on their own (the focused view, the window or the
// application); choosing one never reaches the application's code.
enum class PredefinedKind {
  Separator,
  Copy,
  Cut,
  Paste,
  SelectAll,
  Undo,
  Redo,
  Minimize,
  Maximize,
  Fullscreen,
  Hide,
  HideOthers,
  ShowAll,
  CloseWindow,
  Quit,
  About,
  Services,
  BringAllToFront,
};

// A picture for the window system: RGBA, 4 bytes a pixel, row by row from the top.
struct Icon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// A keyboard shortcut. `primary` is the platform's main command modifier (Command on
// macOS, Control elsewhere); `super` is the Command key on macOS and the Super (logo) key
// elsewhere.
struct Accelerator {
  bool primary = false;
  bool shift = false;
  bool alt = false;
  bool control = false;
  bool super = false;
  // One character, lower case ("k", "1", ","), or a key name: "F1" to "F24", "Space",
  // "Enter", "Tab", "Escape", "Backspace", "Delete", "Insert", "Home", "End", "PageUp",
  // "PageDown", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "CapsLock", "NumLock",
  // "ScrollLock", "PrintScreen", "Numpad0" to "Numpad9", "NumpadAdd", "NumpadSubtract",
  // "NumpadMultiply", "NumpadDivide", "NumpadDecimal", "NumpadEnter".
  std::string key;
  bool operator==(const Accelerator&) const = default;
};

// An item's picture: a standard image of the system, by its macOS name ("Folder",
// "TrashFull"), or pixels.
struct MenuIcon {
  std::optional<std::string> native_name;
  std::optional<Icon> pixels;
};

// What the About panel shows. macOS shows the name, versions, copyright, credits and
// icon; other systems may show the rest too.
struct AboutPanel {
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::optional<std::string> short_version;
  std::optional<std::string> copyright;
  std::optional<std::string> credits;
  std::vector<std::string> authors;
  std::optional<std::string> comments;
  std::optional<std::string> license;
  std::optional<std::string> website;
  std::optional<std::string> website_label;
  std::optional<Icon> icon;
};

struct MenuItem {
  // Custom items are the application's own: choosing one is reported by its id
  // (the application observer's on_menu_item); predefined ones act by themselves.
  enum class Type { Predefined, Submenu, Custom };
  Type type = Type::Predefined;
  std::string id;
  std::string text;  // as shown (mnemonic markers already removed)
  bool enabled = true;
  PredefinedKind kind = PredefinedKind::Separator;  // Predefined only
  std::optional<Accelerator> accelerator;
  std::optional<AboutPanel> about;  // About only
  std::optional<bool> checked;      // Custom items with a check mark
  std::optional<MenuIcon> icon;     // Custom items and submenus
  std::vector<MenuItem> items;      // Submenu only
};

struct MenuBar {
  std::string id;
  std::vector<MenuItem> submenus;  // the bar's menus; other items at the top are not shown
  std::string window_menu_id;      // submenu the system lists open windows in
  std::string help_menu_id;        // submenu the system treats as Help
};

}  // namespace tarvelo::platform
