#pragma once
// The event family ("plugin:event|…"): pages listen for, stop listening for and emit
// events; its page script lets the page forget a listener's handler.

#include <memory>

#include "shell/component.h"

namespace tarvelo::shell {

std::unique_ptr<Component> make_event_commands();

}  // namespace tarvelo::shell
