#pragma once
// Commands that exist only in test builds (TARVELO_TEST_COMMANDS): "plugin:test|echo"
// answers with its payload, raw bytes as raw bytes and JSON as JSON; "plugin:test|hold"
// answers the same way once the main frame starts to navigate to a URL that contains
// "release-held"; "plugin:test|wait" does the same on a worker thread; "plugin:test|pending"
// counts the unanswered calls; "plugin:test|channel" sends given messages through a
// channel in a given order and then releases it.

#include <memory>

#include "shell/component.h"

namespace tarvelo::shell {

std::unique_ptr<Component> make_test_commands();

}  // namespace tarvelo::shell
