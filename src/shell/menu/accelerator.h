#pragma once
// Keyboard shortcuts as pages write them: "CmdOrCtrl+Shift+K", "Alt + F4". Tokens are
// separated by "+", white space around them and letter case do not count, every token
// but the last is a modifier and the last is the key. Any thread.

#include <expected>
#include <string>
#include <string_view>

#include "platform/menu_model.h"

namespace tarvelo::shell {

// The shortcut, or the reason it is not one (without the "menu error: " prefix commands
// add).
std::expected<platform::Accelerator, std::string> parse_accelerator(std::string_view text);

}  // namespace tarvelo::shell
