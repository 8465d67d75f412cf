#pragma once
// The default menu bar: application, File, Edit, View, Window and Help menus made of
// predefined items. Any thread (builds plain data).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "context/app_context.h"
#include "platform/menu_model.h"

namespace tarvelo::shell {

inline constexpr std::string_view kWindowMenuId = "__shell_window_menu__";
inline constexpr std::string_view kHelpMenuId = "__shell_help_menu__";

// Removes mnemonic markers: "&" before a letter marks it and is dropped; "&&" is a literal "&".
std::string strip_mnemonic(std::string_view text);

// The stored default text of a predefined kind ("&Copy"), before mnemonic stripping; the
// kinds named after the application take `app_name`.
std::string predefined_text(platform::PredefinedKind kind, std::string_view app_name);

// The shortcut a predefined kind has in the default menu, if any.
std::optional<platform::Accelerator> predefined_accelerator(platform::PredefinedKind kind);

class MenuNode;
class MenuIds;
// A predefined item of `kind` with its default text and shortcut; the About item gets the
// about-panel record of the application.
std::shared_ptr<MenuNode> predefined_item(const context::AppContext& context, platform::PredefinedKind kind,
                                          MenuIds& ids);

// A new copy of the default menu, with ids from `ids` except the two named submenus.
std::shared_ptr<MenuNode> build_default_menu_node(const context::AppContext& context, MenuIds& ids);
platform::MenuBar build_default_menu(const context::AppContext& context);

}  // namespace tarvelo::shell
