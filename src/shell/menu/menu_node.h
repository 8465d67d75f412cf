#pragma once
// Menus and menu items as the application keeps them: a tree of nodes that pages build
// and change through the menu commands, and that is turned into the platform's menu data
// whenever it is shown. A node may sit in several menus and be known to a page under
// several resource ids; it lives as long as any of them holds it.
//
// Main thread only, except that a node may be released (its last holder dropped) on any
// thread.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bridge/channel.h"
#include "platform/menu_model.h"
#include "shell/resources/image.h"
#include "shell/resources/resource_table.h"

namespace tarvelo::shell {

// What a node is, as pages name it.
enum class ItemKind { Menu, MenuItem, Predefined, Submenu, Check, Icon };

std::string_view kind_name(ItemKind kind);
// Kinds a page can choose, in this order; a custom item reports its id when chosen.
bool is_container(ItemKind kind);  // Menu, Submenu
bool is_custom(ItemKind kind);     // MenuItem, Check, Icon

// A standard image of the system by its name, or an image of the page's.
using ItemIcon = std::variant<std::string, std::shared_ptr<const Image>>;

class MenuNode final : public Resource {
 public:
  MenuNode(ItemKind node_kind, std::string menu_id) : kind(node_kind), id(std::move(menu_id)) {}

  const ItemKind kind;
  const std::string id;  // the menu id: chosen by the page or generated
  std::string text;      // as given; an "&" marking a mnemonic is dropped when shown
  bool enabled = true;
  bool checked = false;  // Check
  std::optional<platform::Accelerator> accelerator;
  std::optional<ItemIcon> icon;                                    // Icon, Submenu
  platform::PredefinedKind predefined = platform::PredefinedKind::Separator;  // Predefined
  std::optional<platform::AboutPanel> about;                        // Predefined About
  std::vector<std::shared_ptr<MenuNode>> children;                  // Menu, Submenu
  // Hears the item's id each time the user picks it (custom items).
  std::optional<bridge::Channel> handler;
};

// Menu ids for nodes nobody names: "menu-item-" and a number counted from 1, unique among
// those of one source. The application has one source, so the ids of a run follow the
// order in which its nodes were made. Main thread, like the nodes.
class MenuIds {
 public:
  std::string next() { return "menu-item-" + std::to_string(++count_); }

 private:
  unsigned long long count_ = 0;
};

// Whether `node` is `target` or holds it at any depth.
bool contains(const MenuNode& node, const MenuNode& target);
// Levels of menus below `node` (0 for an item, 1 for a menu of items).
std::size_t nesting_depth(const MenuNode& node);
// The first node with menu id `id` at or below `node`, depth first; null when none.
MenuNode* find_by_id(MenuNode& node, std::string_view id);

// The platform's data for showing a node. A Menu becomes a submenu holding its items.
platform::MenuItem to_platform_item(const MenuNode& node);
platform::MenuBar to_menu_bar(const MenuNode& menu, std::string window_menu_id, std::string help_menu_id);

}  // namespace tarvelo::shell
