/*
 * Tests the default menu bar built from the program's context. It checks each submenu's title,
 * items, kinds and shortcuts in order, that every id is distinct, the fixed window and help menu
 * ids, and the about data. It also checks how mnemonic markers are stripped and which predefined
 * items carry them.
 */
#include <gtest/gtest.h>

#include "context/app_context.h"
#include "shell/menu/default_menu.h"

namespace tarvelo::shell {
namespace {

using platform::PredefinedKind;

struct Expected {
  std::string text;
  PredefinedKind kind;
  std::string accelerator;
};

// The modifiers are named as Option and Cmd and written in a fixed order. An absent accelerator
// reads "none".
std::string describe(const std::optional<platform::Accelerator>& a) {
  if (!a) return "none";
  std::string out;
  if (a->control) out += "Control+";
  if (a->alt) out += "Option+";
  if (a->shift) out += "Shift+";
  if (a->primary) out += "Cmd+";
  return out + a->key;
}

TEST(DefaultMenu, MenusItemsTextsAndShortcuts) {
  auto context = context::build_context();
  ASSERT_TRUE(context.has_value()) << context.error();
  platform::MenuBar bar = build_default_menu(*context);
  using K = PredefinedKind;
  // Separators have empty text, and "none" means no shortcut. The Help submenu is expected to be
  // empty.
  std::vector<std::pair<std::string, std::vector<Expected>>> expected = {
      {"Tarvelo",
       {{"About Tarvelo", K::About, "none"}, {"", K::Separator, "none"}, {"Services", K::Services, "none"},
        {"", K::Separator, "none"}, {"Hide Tarvelo", K::Hide, "Cmd+h"}, {"Hide Others", K::HideOthers, "Option+Cmd+h"},
        {"", K::Separator, "none"}, {"Quit Tarvelo", K::Quit, "Cmd+q"}}},
      {"File", {{"Close Window", K::CloseWindow, "Cmd+w"}}},
      {"Edit",
       {{"Undo", K::Undo, "Cmd+z"}, {"Redo", K::Redo, "Shift+Cmd+z"}, {"", K::Separator, "none"},
        {"Cut", K::Cut, "Cmd+x"}, {"Copy", K::Copy, "Cmd+c"}, {"Paste", K::Paste, "Cmd+v"},
        {"Select All", K::SelectAll, "Cmd+a"}}},
      {"View", {{"Toggle Full Screen", K::Fullscreen, "Control+Cmd+f"}}},
      {"Window",
       {{"Minimize", K::Minimize, "Cmd+m"}, {"Zoom", K::Maximize, "none"}, {"", K::Separator, "none"},
        {"Close Window", K::CloseWindow, "Cmd+w"}}},
      {"Help", {}},
  };
  ASSERT_EQ(bar.submenus.size(), expected.size());
  // The set keeps one copy of each id, so its size matches the count of menus and items only when
  // no id repeats.
  std::set<std::string> ids{bar.id};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& submenu = bar.submenus[i];
    EXPECT_EQ(submenu.type, platform::MenuItem::Type::Submenu);
    EXPECT_EQ(submenu.text, expected[i].first);
    ids.insert(submenu.id);
    ASSERT_EQ(submenu.items.size(), expected[i].second.size()) << submenu.text;
    for (std::size_t k = 0; k < submenu.items.size(); ++k) {
      const auto& item = submenu.items[k];
      EXPECT_EQ(item.text, expected[i].second[k].text) << submenu.text << " " << k;
      EXPECT_EQ(item.kind, expected[i].second[k].kind) << submenu.text << " " << k;
      EXPECT_EQ(describe(item.accelerator), expected[i].second[k].accelerator) << item.text;
      ids.insert(item.id);
    }
  }
  EXPECT_EQ(bar.submenus[4].id, "__shell_window_menu__");
  EXPECT_EQ(bar.submenus[5].id, "__shell_help_menu__");
  EXPECT_EQ(bar.window_menu_id, "__shell_window_menu__");
  EXPECT_EQ(bar.help_menu_id, "__shell_help_menu__");
  // 1 bar + 6 submenus + items 8, 1, 7, 1 and 4 (Help has none) makes 28 ids.
  EXPECT_EQ(ids.size(), 1 + 6 + 8 + 1 + 7 + 1 + 4) << "every id is distinct";

  const auto& about = bar.submenus[0].items[0].about;
  ASSERT_TRUE(about.has_value());
  EXPECT_EQ(about->name, "Tarvelo");
  EXPECT_EQ(about->version, "1.0.0");
  EXPECT_FALSE(about->copyright.has_value());
}

TEST(DefaultMenu, MnemonicsAreStripped) {
  // A single & is removed, && becomes one &, and a lone & leaves an empty string.
  EXPECT_EQ(strip_mnemonic("C&lose Window"), "Close Window");
  EXPECT_EQ(strip_mnemonic("Cu&t"), "Cut");
  EXPECT_EQ(strip_mnemonic("Fish && Chips"), "Fish & Chips");
  EXPECT_EQ(strip_mnemonic("&"), "");
  // predefined_text keeps the mnemonic marker in the raw text. The "X" argument does not appear in
  // any of these three texts.
  EXPECT_EQ(predefined_text(PredefinedKind::SelectAll, "X"), "Select &All");
  EXPECT_EQ(predefined_text(PredefinedKind::BringAllToFront, "X"), "Bring All to Front");
  EXPECT_EQ(predefined_text(PredefinedKind::ShowAll, "X"), "Show All");
}

}  // namespace
}  // namespace tarvelo::shell
