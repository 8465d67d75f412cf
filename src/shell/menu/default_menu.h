#pragma once
// The default menu bar: application, File, Edit, View, Window and Help menus made of
// predefined items. Any thread (builds plain data).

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

platform::MenuBar build_default_menu(const context::AppContext& context);

}  // namespace tarvelo::shell
