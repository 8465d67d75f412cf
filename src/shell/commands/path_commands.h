#pragma once
// The path family ("plugin:path|…"): paths computed for the page, and the user's standard
// folders. Only resolve (the current folder) and the resource folder look at the system.

#include <memory>

#include "shell/component.h"

namespace tarvelo::shell {

std::unique_ptr<Component> make_path_commands();

}  // namespace tarvelo::shell
