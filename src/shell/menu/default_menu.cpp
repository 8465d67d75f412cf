#include "shell/menu/default_menu.h"

#include <optional>

namespace tarvelo::shell {
namespace {

using platform::Accelerator;
using platform::MenuItem;
using platform::PredefinedKind;

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

Accelerator primary(std::string key, bool shift = false, bool alt = false, bool control = false) {
  return Accelerator{.primary = true, .shift = shift, .alt = alt, .control = control, .key = std::move(key)};
}

std::optional<Accelerator> default_accelerator(PredefinedKind kind) {
  switch (kind) {
    case PredefinedKind::Copy: return primary("c");
    case PredefinedKind::Cut: return primary("x");
    case PredefinedKind::Paste: return primary("v");
    case PredefinedKind::SelectAll: return primary("a");
    case PredefinedKind::Undo: return primary("z");
    case PredefinedKind::Redo: return primary("z", /*shift=*/true);
    case PredefinedKind::Minimize: return primary("m");
    case PredefinedKind::Fullscreen: return primary("f", false, false, /*control=*/true);
    case PredefinedKind::Hide: return primary("h");
    case PredefinedKind::HideOthers: return primary("h", false, /*alt=*/true);
    case PredefinedKind::CloseWindow: return primary("w");
    case PredefinedKind::Quit: return primary("q");
    default: return std::nullopt;
  }
}

// Menu ids the program does not name are numbered in creation order.
class IdSource {
 public:
  std::string next() { return "menu-item-" + std::to_string(++count_); }

 private:
  int count_ = 0;
};

class Builder {
 public:
  Builder(const context::AppContext& context, IdSource& ids) : context_(context), ids_(ids) {}

  MenuItem item(PredefinedKind kind) {
    MenuItem out;
    out.type = MenuItem::Type::Predefined;
    out.id = ids_.next();
    out.kind = kind;
    out.text = strip_mnemonic(predefined_text(kind, app_name()));
    out.accelerator = default_accelerator(kind);
    if (kind == PredefinedKind::About) {
      out.about = platform::AboutPanel{
          .name = context_.config.product_name,
          .version = context_.package.version.to_string(),
          .short_version = std::nullopt,
          .copyright = context_.config.bundle.copyright,
          .credits = std::nullopt,
      };
    }
    return out;
  }

  MenuItem submenu(std::string title, std::vector<MenuItem> items, std::optional<std::string_view> id = std::nullopt) {
    MenuItem out;
    out.type = MenuItem::Type::Submenu;
    out.id = id ? std::string(*id) : ids_.next();
    out.text = std::move(title);
    out.items = std::move(items);
    return out;
  }

  std::string app_name() const { return std::string(trim(context_.package.name)); }

 private:
  const context::AppContext& context_;
  IdSource& ids_;
};

}  // namespace

std::string strip_mnemonic(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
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
  return "";
}

platform::MenuBar build_default_menu(const context::AppContext& context) {
  IdSource ids;
  Builder b(context, ids);
  using K = PredefinedKind;

  // The Window and Help menus come first so that their ids are settled before the rest.
  MenuItem window_menu = b.submenu(
      "Window", {b.item(K::Minimize), b.item(K::Maximize), b.item(K::Separator), b.item(K::CloseWindow)}, kWindowMenuId);
  MenuItem help_menu = b.submenu("Help", {}, kHelpMenuId);
  MenuItem app_menu = b.submenu(b.app_name(), {b.item(K::About), b.item(K::Separator), b.item(K::Services),
                                               b.item(K::Separator), b.item(K::Hide), b.item(K::HideOthers),
                                               b.item(K::Separator), b.item(K::Quit)});
  MenuItem file_menu = b.submenu("File", {b.item(K::CloseWindow)});
  MenuItem edit_menu = b.submenu("Edit", {b.item(K::Undo), b.item(K::Redo), b.item(K::Separator), b.item(K::Cut),
                                          b.item(K::Copy), b.item(K::Paste), b.item(K::SelectAll)});
  MenuItem view_menu = b.submenu("View", {b.item(K::Fullscreen)});

  platform::MenuBar bar;
  bar.id = ids.next();
  bar.submenus = {std::move(app_menu), std::move(file_menu), std::move(edit_menu),
                  std::move(view_menu), std::move(window_menu), std::move(help_menu)};
  bar.window_menu_id = std::string(kWindowMenuId);
  bar.help_menu_id = std::string(kHelpMenuId);
  return bar;
}

}  // namespace tarvelo::shell
