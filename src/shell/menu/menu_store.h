#pragma once
// The menus the application shows: the application menu (the menu bar), each window's
// own menu, the submenus registered as the Windows and Help menus, and the context menu
// shown last. It shows the application menu again whenever one of its nodes changes, and
// turns a chosen item's id into the item's notification. Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/menu_model.h"
#include "shell/main_thread.h"
#include "shell/menu/menu_node.h"

namespace tarvelo::shell {

class MenuStore {
 public:
  using Install = std::function<void(const platform::MenuBar&)>;
  MenuStore(const MainThread& main_thread, Install install);

  // Where nodes nobody names get their menu ids.
  MenuIds& ids() { return ids_; }

  // Makes `menu` the application menu and shows it; answers the menu it replaced (null
  // the first time).
  std::shared_ptr<MenuNode> set_app_menu(std::shared_ptr<MenuNode> menu);
  // Records `menu` as the window's own menu; answers the one it replaced, if any.
  std::shared_ptr<MenuNode> set_window_menu(const std::string& window, std::shared_ptr<MenuNode> menu);
  void forget_window(std::string_view window);
  // The submenus the system treats as the Windows and Help menus.
  void set_windows_menu(std::shared_ptr<MenuNode> submenu);
  void set_help_menu(std::shared_ptr<MenuNode> submenu);
  // `menu` has just been shown as a context menu: its items can now be chosen.
  void popped_up(std::shared_ptr<MenuNode> menu);

  // `node` has changed: the application menu is shown again when it holds the node.
  void changed(const MenuNode& node);

  // The user chose the custom item `id` in the application menu or the last context
  // menu: a Check item's mark flips, then the item's handler hears the id. Ids that name
  // nothing (a menu since replaced) are ignored.
  void item_chosen(std::string_view id);

 private:
  void show_app_menu();

  const MainThread& main_thread_;
  Install install_;
  MenuIds ids_;
  std::shared_ptr<MenuNode> app_menu_;
  std::shared_ptr<MenuNode> windows_menu_;
  std::shared_ptr<MenuNode> help_menu_;
  std::shared_ptr<MenuNode> context_menu_;
  std::map<std::string, std::shared_ptr<MenuNode>, std::less<>> window_menus_;
};

}  // namespace tarvelo::shell
