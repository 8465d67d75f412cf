// Menu items as GTK sees them: accelerators and labels.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/gtk/menu_bar.h"

namespace {

using tarvelo::platform::Accelerator;
using tarvelo::platform::MenuItem;
using tarvelo::platform::PredefinedKind;
using tarvelo::platform::gtk::gtk_accelerator;
using tarvelo::platform::gtk::menu_label;

// Builds an accelerator from a key and modifier flags; the modifiers not given stay off.
Accelerator keys(std::string key, bool primary, bool shift = false, bool alt = false, bool control = false) {
  Accelerator accelerator;
  accelerator.primary = primary;
  accelerator.shift = shift;
  accelerator.alt = alt;
  accelerator.control = control;
  accelerator.key = std::move(key);
  return accelerator;
}

MenuItem item_with(PredefinedKind kind, std::optional<Accelerator> accelerator) {
  MenuItem item;
  item.kind = kind;
  item.accelerator = std::move(accelerator);
  return item;
}

// The item's kind only changes the outcome for Fullscreen, which is why most cases use Copy.
TEST(MenuAccelerator, TranslatesModifiersAndKeys) {
  struct Case {
    PredefinedKind kind;
    Accelerator accelerator;
    std::optional<std::string> expected;
  };
  // Control on its own maps to <Primary>, "," becomes "comma", "Q" becomes lowercase "q", and an
  // unknown or empty key gives no accelerator.
  const Case cases[] = {
      {PredefinedKind::Quit, keys("q", true), "<Primary>q"},
      {PredefinedKind::Redo, keys("z", true, true), "<Primary><Shift>z"},
      {PredefinedKind::HideOthers, keys("h", true, false, true), "<Primary><Alt>h"},
      {PredefinedKind::Copy, keys("c", false, false, false, true), "<Primary>c"},
      // Keys given by character are named the way GTK names them.
      {PredefinedKind::Copy, keys(",", true), "<Primary>comma"},
      {PredefinedKind::Copy, keys("Q", true), "<Primary>q"},
      {PredefinedKind::Copy, keys("F5", false), "F5"},
      // Control+Command on macOS: full screen gets the Linux full-screen key ...
      {PredefinedKind::Fullscreen, keys("f", true, false, false, true), "F11"},
      // ... anything else collapses to the one Control it means here.
      {PredefinedKind::Copy, keys("k", true, false, false, true), "<Primary>k"},
      {PredefinedKind::Copy, keys("NoSuchKey", true), std::nullopt},
      {PredefinedKind::Copy, keys("", true), std::nullopt},
  };
  for (const Case& c : cases) {
    // The key is streamed so that a failing row of the table can be identified.
    EXPECT_EQ(gtk_accelerator(item_with(c.kind, c.accelerator)), c.expected) << c.accelerator.key;
  }
  // An item without an accelerator gets none, whatever its kind.
  EXPECT_EQ(gtk_accelerator(item_with(PredefinedKind::Quit, std::nullopt)), std::nullopt);
}

// menu_label doubles every underscore: "Save_As" becomes "Save__As", and "__x" becomes "____x".
TEST(MenuLabel, UnderscoresAreShownNotTakenAsMnemonics) {
  EXPECT_EQ(menu_label("Save_As"), "Save__As");
  EXPECT_EQ(menu_label("__x"), "____x");
  EXPECT_EQ(menu_label("Plain"), "Plain");
}

}  // namespace
