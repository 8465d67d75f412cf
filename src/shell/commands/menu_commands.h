#pragma once
// The menu family ("plugin:menu|…"): menus and menu items that pages build, change,
// install as the menu bar and show as context menus, kept in the calling web view's
// resource table and named by resource id and kind. Picking one of a page's items sends
// the item's id on the channel the page gave as its handler.

#include <memory>

#include "shell/component.h"

namespace tarvelo::shell {

std::unique_ptr<Component> make_menu_commands();

}  // namespace tarvelo::shell
