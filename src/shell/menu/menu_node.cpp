/*
 * Walks and converts MenuNode trees: it names and sorts kinds, searches subtrees by identity or by
 * menu id, measures their depth, and turns nodes into the platform's menu data. Each walk recurses
 * through `children` over the whole subtree it is given. to_menu_bar builds on to_platform_item,
 * which converts a node together with everything beneath it.
 */
#include "shell/menu/menu_node.h"

#include <algorithm>

#include "shell/menu/default_menu.h"

namespace tarvelo::shell {

std::string_view kind_name(ItemKind kind) {
  switch (kind) {
    case ItemKind::Menu: return "Menu";
    case ItemKind::MenuItem: return "MenuItem";
    case ItemKind::Predefined: return "Predefined";
    case ItemKind::Submenu: return "Submenu";
    case ItemKind::Check: return "Check";
    case ItemKind::Icon: return "Icon";
  }
  // Reached only for a value outside the enumerators, which is named by the empty string.
  return "";
}

bool is_container(ItemKind kind) { return kind == ItemKind::Menu || kind == ItemKind::Submenu; }

bool is_custom(ItemKind kind) {
  return kind == ItemKind::MenuItem || kind == ItemKind::Check || kind == ItemKind::Icon;
}

bool contains(const MenuNode& node, const MenuNode& target) {
  // Matches by address, not by menu id, so two nodes that share an id are still told apart.
  if (&node == &target) return true;
  return std::any_of(node.children.begin(), node.children.end(),
                     [&](const auto& child) { return contains(*child, target); });
}

std::size_t nesting_depth(const MenuNode& node) {
  // An item is 0 and a container is one more than its deepest child: a Menu holding a Submenu of
  // items gives 2, and an empty container gives 1.
  if (!is_container(node.kind)) return 0;
  std::size_t deepest = 0;
  for (const auto& child : node.children) deepest = std::max(deepest, nesting_depth(*child));
  return deepest + 1;
}

MenuNode* find_by_id(MenuNode& node, std::string_view id) {
  // The node is checked before its children, so a parent wins over a child with the same id, and
  // an earlier child over a later one.
  if (node.id == id) return &node;
  for (const auto& child : node.children) {
    if (MenuNode* found = find_by_id(*child, id)) return found;
  }
  return nullptr;
}

platform::MenuItem to_platform_item(const MenuNode& node) {
  platform::MenuItem item;
  item.id = node.id;
  item.text = strip_mnemonic(node.text);
  item.enabled = node.enabled;
  item.accelerator = node.accelerator;
  if (node.icon) {
    platform::MenuIcon icon;
    if (const auto* name = std::get_if<std::string>(&*node.icon)) {
      icon.native_name = *name;
    } else {
      const Image& image = *std::get<std::shared_ptr<const Image>>(*node.icon);
      icon.pixels = platform::Icon{image.width(), image.height(), image.rgba()};
    }
    item.icon = std::move(icon);
  }
  switch (node.kind) {
    case ItemKind::Menu:
    case ItemKind::Submenu:
      item.type = platform::MenuItem::Type::Submenu;
      for (const auto& child : node.children) item.items.push_back(to_platform_item(*child));
      break;
    case ItemKind::Predefined:
      item.type = platform::MenuItem::Type::Predefined;
      item.kind = node.predefined;
      item.about = node.about;
      break;
    case ItemKind::Check:
      item.type = platform::MenuItem::Type::Custom;
      item.checked = node.checked;
      break;
    case ItemKind::MenuItem:
    case ItemKind::Icon:
      item.type = platform::MenuItem::Type::Custom;
      break;
  }
  return item;
}

platform::MenuBar to_menu_bar(const MenuNode& menu, std::string window_menu_id, std::string help_menu_id) {
  platform::MenuBar bar;
  bar.id = menu.id;
  // The top node's own text, icon and kind are not carried over: only its id, and each child as a
  // submenu item.
  for (const auto& child : menu.children) bar.submenus.push_back(to_platform_item(*child));
  bar.window_menu_id = std::move(window_menu_id);
  bar.help_menu_id = std::move(help_menu_id);
  return bar;
}

}  // namespace tarvelo::shell
