#pragma once
// The menu bar as data: what the application builds and a backend installs.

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

// A keyboard shortcut. `primary` is the platform's main command modifier (Command on
// macOS, Control elsewhere).
struct Accelerator {
  bool primary = false;
  bool shift = false;
  bool alt = false;
  bool control = false;
  std::string key;  // one character, lower case, or a key name such as "F11"
  bool operator==(const Accelerator&) const = default;
};

struct AboutPanel {
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::optional<std::string> short_version;
  std::optional<std::string> copyright;
  std::optional<std::string> credits;
};

struct MenuItem {
  enum class Type { Predefined, Submenu };
  Type type = Type::Predefined;
  std::string id;
  std::string text;  // as shown (mnemonic markers already removed)
  bool enabled = true;
  PredefinedKind kind = PredefinedKind::Separator;  // Predefined only
  std::optional<Accelerator> accelerator;
  std::optional<AboutPanel> about;  // About only
  std::vector<MenuItem> items;      // Submenu only
};

struct MenuBar {
  std::string id;
  std::vector<MenuItem> submenus;  // each of Type::Submenu
  std::string window_menu_id;      // submenu the system lists open windows in
  std::string help_menu_id;        // submenu the system treats as Help
};

}  // namespace tarvelo::platform
