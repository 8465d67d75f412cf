#pragma once
// The application's menu bar as a GMenu with one application action per item. Main
// thread only.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/menu_model.h"

namespace tarvelo::platform::gtk {

// The GTK accelerator of an item ("<Primary><Shift>z"), or nothing when it has none or
// its key has no GTK name. Primary is Control here; an item asking for both (Control and
// Command on macOS) gets F11 when it toggles full screen, else plain Control.
std::optional<std::string> gtk_accelerator(const MenuItem& item);

// Menu text shown as written: GTK would take '_' as a mnemonic marker.
std::string menu_label(std::string_view text);

// Whether the backend shows an item of this kind; the macOS-only kinds (Hide, Hide
// Others, Show All, Bring All to Front, Services) have no counterpart and are left out.
// Hide would only minimise, as Minimize does, and would take Control+H from the page.
bool shows_kind(PredefinedKind kind);

class MenuBarInstaller {
 public:
  // Called when an item is chosen (through the menu or its accelerator).
  using Activation = std::function<void(const MenuItem&)>;
  MenuBarInstaller(GtkApplication* application, Activation on_activate);
  ~MenuBarInstaller();
  MenuBarInstaller(const MenuBarInstaller&) = delete;
  MenuBarInstaller& operator=(const MenuBarInstaller&) = delete;

  // Replaces the menu bar, its actions and accelerators. The application must have
  // started (GApplication "startup"). GTK has no Window or Help menu of its own, so the
  // submenus the bar names as such are ordinary ones here.
  void install(const MenuBar& menu);

 private:
  struct Slot;
  GMenu* build_items(const std::vector<MenuItem>& items);
  // Leaves out a submenu with nothing to show.
  void append_submenu(GMenu* menu, const MenuItem& submenu);
  void add_action(GMenu* section, const MenuItem& item);
  void remove_actions();

  GtkApplication* application_;
  Activation on_activate_;
  std::vector<std::unique_ptr<Slot>> slots_;
  unsigned generation_ = 0;
};

}  // namespace tarvelo::platform::gtk
