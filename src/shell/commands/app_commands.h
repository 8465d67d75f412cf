#pragma once
// The application family ("plugin:app|…"): the application's identity and version.

#include <memory>

#include "context/app_context.h"
#include "shell/component.h"

namespace tarvelo::shell {

inline constexpr std::string_view kShellVersion = "2.11.5";

std::unique_ptr<Component> make_app_commands(const context::AppContext& context);

}  // namespace tarvelo::shell
