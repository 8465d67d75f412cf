#pragma once
// The image family ("plugin:image|…") and the resources family ("plugin:resources|…"):
// images kept in the calling web view's resource table, and closing what pages keep.

#include <memory>

#include "shell/component.h"

namespace tarvelo::shell {

std::unique_ptr<Component> make_image_commands();
std::unique_ptr<Component> make_resources_commands();

}  // namespace tarvelo::shell
