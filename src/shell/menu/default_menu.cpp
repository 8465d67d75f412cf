/*
 * Builds the default menu tree from predefined items. Each item's text and shortcut come from
 * per-kind switches, and the About item also gets a panel record taken from the application
 * context. Submenus draw ids from a shared MenuIds unless a fixed id is given. build_default_menu
 * builds the tree with its own MenuIds and converts it with to_menu_bar, passing the fixed Window
 * and Help ids.
 */
#include "shell/menu/default_menu.h"

#include "shell/menu/menu_node.h"

namespace tarvelo::shell {
namespace {

using platform::Accelerator;
using platform::PredefinedKind;

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// Every default shortcut has the primary modifier, and the flags add to it; for example,
// primary("h", false, true) means primary+Alt+H.
Accelerator primary(std::string key, bool shift = false, bool alt = false, bool control = false) {
  return Accelerator{.primary = true, .shift = shift, .alt = alt, .control = control, .key = std::move(key)};
}

// The trimmed package name, used as the application menu's title and inside the Hide, Quit and
// About texts.
std::string app_name(const context::AppContext& context) { return std::string(trim(context.package.name)); }

std::shared_ptr<MenuNode> submenu(MenuIds& ids, std::string title, std::vector<std::shared_ptr<MenuNode>> items,
                                  std::optional<std::string_view> id = std::nullopt) {
  // A given id is used as it stands and draws nothing from ids.
  auto node = std::make_shared<MenuNode>(ItemKind::Submenu, id ? std::string(*id) : ids.next());
  node->text = std::move(title);
  node->children = std::move(items);
  return node;
}

}  // namespace

std::string strip_mnemonic(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone "&" is dropped, including a trailing one, while "&&" keeps one "&"; "C&lose" gives
    // "Close" and "A&&B" gives "A&B".
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

std::string predefined_text(PredefinedKind kind, std::string_view app_name) {
  switch (kind) {
    case PredefinedKind::Separator: return "";
    case PredefinedKind::Copy: return "&Copy";
    case PredefinedKind::Cut: return "Cu&t";
    case PredefinedKind::Paste: return "&Paste";
    case PredefinedKind::SelectAll: return "Select &All";
    case PredefinedKind::Undo: return "Undo";
    case PredefinedKind::Redo: return "Redo";
    case PredefinedKind::Minimize: return "&Minimize";
    case PredefinedKind::Maximize: return "Zoom";
    case PredefinedKind::Fullscreen: return "Toggle Full Screen";
    case PredefinedKind::Hide: return "Hide " + std::string(app_name);
    case PredefinedKind::HideOthers: return "Hide Others";
    case PredefinedKind::ShowAll: return "Show All";
    case PredefinedKind::CloseWindow: return "C&lose Window";
    case PredefinedKind::Quit: return "Quit " + std::string(app_name);
    case PredefinedKind::About: return "About " + std::string(app_name);
    case PredefinedKind::Services: return "Services";
    case PredefinedKind::BringAllToFront: return "Bring All to Front";
  }
  // Reached only for a value outside the listed enumerators.
  return "";
}

std::optional<Accelerator> predefined_accelerator(PredefinedKind kind) {
  switch (kind) {
    case PredefinedKind::Copy: return primary("c");
    case PredefinedKind::Cut: return primary("x");
    case PredefinedKind::Paste: return primary("v");
    case PredefinedKind::SelectAll: return primary("a");
    case PredefinedKind::Undo: return primary("z");
    case PredefinedKind::Redo: return primary("z", /*shift=*/true);
    case PredefinedKind::Minimize: return primary("m");
    // Fullscreen is primary+Control+F.
    case PredefinedKind::Fullscreen: return primary("f", false, false, /*control=*/true);
    case PredefinedKind::Hide: return primary("h");
    case PredefinedKind::HideOthers: return primary("h", false, /*alt=*/true);
    case PredefinedKind::CloseWindow: return primary("w");
    case PredefinedKind::Quit: return primary("q");
    // Separator, Maximize, ShowAll, About, Services and BringAllToFront have no shortcut.
    default: return std::nullopt;
  }
}

std::shared_ptr<MenuNode> predefined_item(const context::AppContext& context, PredefinedKind kind, MenuIds& ids) {
  // Each call draws a new id, so a kind used several times, such as Separator or CloseWindow, gets
  // a distinct id each time.
  auto node = std::make_shared<MenuNode>(ItemKind::Predefined, ids.next());
  node->predefined = kind;
  node->text = predefined_text(kind, app_name(context));
  node->accelerator = predefined_accelerator(kind);
  if (kind == PredefinedKind::About) {
    node->about = platform::AboutPanel{
        .name = context.config.product_name,
        .version = context.package.version.to_string(),
        .short_version = std::nullopt,
        .copyright = context.config.bundle.copyright,
        .credits = std::nullopt,
    };
  }
  return node;
}

std::shared_ptr<MenuNode> build_default_menu_node(const context::AppContext& context, MenuIds& ids) {
  using K = PredefinedKind;
  const auto item = [&](K kind) { return predefined_item(context, kind, ids); };

  // The Window and Help menus come first so that their ids are settled before the rest.
  auto window_menu = submenu(ids, "Window", {item(K::Minimize), item(K::Maximize), item(K::Separator), item(K::CloseWindow)},
                             kWindowMenuId);
  // Empty, with a fixed id, so it draws nothing from ids.
  auto help_menu = submenu(ids, "Help", {}, kHelpMenuId);
  auto app_menu = submenu(ids, app_name(context), {item(K::About), item(K::Separator), item(K::Services),
                                              item(K::Separator), item(K::Hide), item(K::HideOthers),
                                              item(K::Separator), item(K::Quit)});
  // CloseWindow appears in both File and Window, each as its own node with its own id.
  auto file_menu = submenu(ids, "File", {item(K::CloseWindow)});
  auto edit_menu = submenu(ids, "Edit", {item(K::Undo), item(K::Redo), item(K::Separator), item(K::Cut), item(K::Copy),
                                    item(K::Paste), item(K::SelectAll)});
  auto view_menu = submenu(ids, "View", {item(K::Fullscreen)});

  // The bar draws its id last, after every submenu and item.
  auto bar = std::make_shared<MenuNode>(ItemKind::Menu, ids.next());
  bar->children = {std::move(app_menu), std::move(file_menu), std::move(edit_menu),
                   std::move(view_menu), std::move(window_menu), std::move(help_menu)};
  return bar;
}

platform::MenuBar build_default_menu(const context::AppContext& context) {
  MenuIds ids;
  // Each call uses its own default-constructed MenuIds; the Window and Help ids are passed on so
  // to_menu_bar can find those two submenus.
  return to_menu_bar(*build_default_menu_node(context, ids), std::string(kWindowMenuId), std::string(kHelpMenuId));
}

}  // namespace tarvelo::shell
