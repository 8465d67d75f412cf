/*
 * Holds the menus in use and installs the application menu through the `install` callback given at
 * construction. Setting the application, Windows or Help menu rebuilds the whole menu bar and
 * installs it again, and so does a change to a node inside the application menu. Window menus and
 * the context menu are only recorded. item_chosen looks an id up in the application menu first,
 * then in the last context menu.
 */
#include "shell/menu/menu_store.h"

#include <boost/json/value.hpp>

#include "shell/menu/default_menu.h"

namespace tarvelo::shell {

MenuStore::MenuStore(const MainThread& main_thread, Install install)
    : main_thread_(main_thread), install_(std::move(install)) {}

std::shared_ptr<MenuNode> MenuStore::set_app_menu(std::shared_ptr<MenuNode> menu) {
  main_thread_.assert_current();
  auto previous = std::exchange(app_menu_, std::move(menu));
  show_app_menu();
  return previous;
}

std::shared_ptr<MenuNode> MenuStore::set_window_menu(const std::string& window, std::shared_ptr<MenuNode> menu) {
  main_thread_.assert_current();
  auto& slot = window_menus_[window];
  // operator[] creates an empty slot for a new window, so the previous menu answered is null then.
  return std::exchange(slot, std::move(menu));
}

void MenuStore::forget_window(std::string_view window) {
  main_thread_.assert_current();
  if (auto found = window_menus_.find(window); found != window_menus_.end()) window_menus_.erase(found);
}

void MenuStore::set_windows_menu(std::shared_ptr<MenuNode> submenu) {
  main_thread_.assert_current();
  windows_menu_ = std::move(submenu);
  show_app_menu();
}

void MenuStore::set_help_menu(std::shared_ptr<MenuNode> submenu) {
  main_thread_.assert_current();
  help_menu_ = std::move(submenu);
  show_app_menu();
}

void MenuStore::popped_up(std::shared_ptr<MenuNode> menu) {
  main_thread_.assert_current();
  context_menu_ = std::move(menu);
}

void MenuStore::changed(const MenuNode& node) {
  main_thread_.assert_current();
  // A change outside the application menu, such as in a window's menu or the context menu,
  // installs nothing.
  if (app_menu_ && contains(*app_menu_, node)) show_app_menu();
}

void MenuStore::item_chosen(std::string_view chosen) {
  main_thread_.assert_current();
  // Copied: showing the menu again frees the platform's data the id may point into.
  const std::string id(chosen);
  MenuNode* item = app_menu_ ? find_by_id(*app_menu_, id) : nullptr;
  if (item == nullptr && context_menu_) item = find_by_id(*context_menu_, id);
  // Containers, Predefined items and disabled items are passed over without notice.
  if (item == nullptr || !is_custom(item->kind) || !item->enabled) return;
  const std::optional<bridge::Channel> handler = item->handler;
  if (item->kind == ItemKind::Check) {
    item->checked = !item->checked;
    changed(*item);
  }
  if (handler) (void)handler->send(boost::json::value(id));
}

void MenuStore::show_app_menu() {
  // Nothing is installed until an application menu is set; without a registered Windows or Help
  // submenu, the default menu's ids are sent instead.
  if (!app_menu_) return;
  install_(to_menu_bar(*app_menu_, windows_menu_ ? windows_menu_->id : std::string(kWindowMenuId),
                       help_menu_ ? help_menu_->id : std::string(kHelpMenuId)));
}

}  // namespace tarvelo::shell
