#pragma once
// The built-in command families and the channel component. Main thread.

#include <memory>
#include <vector>

#include "context/app_context.h"
#include "shell/component.h"

namespace tarvelo::shell {

// In registration order: path, event, window, webview, app, resources, image, menu.
std::vector<std::unique_ptr<Component>> make_builtin_components(const context::AppContext& context);

// "__SHELL_CHANNEL__", registered after the built-in families.
std::unique_ptr<Component> make_channel_component();

}  // namespace tarvelo::shell
