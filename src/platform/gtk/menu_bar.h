#pragma once
// Menus as GTK shows them: a GMenu whose items are actions. The application's menu bar
// puts its actions on the application (so their accelerators work anywhere); a context
// menu puts them on its popover. Main thread only.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gtk/gobject_ref.h"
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

// The freedesktop icon name standing for one of the macOS standard image names, or
// nothing when the icon theme has no counterpart.
std::optional<std::string_view> freedesktop_icon_name(std::string_view native_name);

// RGBA pixels as a texture (also a GIcon); null when the size and data disagree.
GObjectRef<GdkTexture> texture_of(const Icon& icon);

// Called when an item is chosen (through the menu or its accelerator).
using MenuActivation = std::function<void(const MenuItem&)>;

// The GMenu of a list of items and the actions behind it, kept alive together.
// Separators become section boundaries, which GTK draws as separators; items GTK cannot
// show (see shows_kind) and empty submenus are left out.
class MenuModel {
 public:
  // Actions go into `actions` under `prefix` ("app", "popup"). With an `application`,
  // their shortcuts are registered with it; without, they are only shown.
  MenuModel(GActionMap* actions, std::string prefix, GtkApplication* application, MenuActivation on_activate);
  ~MenuModel();
  MenuModel(const MenuModel&) = delete;
  MenuModel& operator=(const MenuModel&) = delete;

  // A menu of `items`; for a menu bar (`bar`), only submenus are taken.
  GObjectRef<GMenu> build(const std::vector<MenuItem>& items, bool bar = false);
  // Takes the actions and their accelerators away; the model's own data stays until it
  // is destroyed (an action being activated may be what retires it).
  void retire();

 private:
  struct Slot;
  GMenu* build_items(const std::vector<MenuItem>& items, bool bar);
  void append_submenu(GMenu* menu, const MenuItem& submenu);
  void add_action(GMenu* section, const MenuItem& item);

  GActionMap* actions_;
  std::string prefix_;
  GtkApplication* application_;  // null: no accelerators
  MenuActivation on_activate_;
  std::vector<std::unique_ptr<Slot>> slots_;
  static unsigned next_generation_;
  unsigned generation_;
  bool retired_ = false;
};

class MenuBarInstaller {
 public:
  MenuBarInstaller(GtkApplication* application, MenuActivation on_activate);
  ~MenuBarInstaller();
  MenuBarInstaller(const MenuBarInstaller&) = delete;
  MenuBarInstaller& operator=(const MenuBarInstaller&) = delete;

  // Replaces the menu bar, its actions and accelerators. The application must have
  // started (GApplication "startup"). GTK has no Window or Help menu of its own, so the
  // submenus the bar names as such are ordinary ones here.
  void install(const MenuBar& menu);

 private:
  GtkApplication* application_;
  MenuActivation on_activate_;
  GObjectRef<GMenu> bar_;
  std::unique_ptr<MenuModel> current_;
  // The bar replaced last: an item's activation may be what replaces the bar, so its
  // actions are kept until the next change.
  std::unique_ptr<MenuModel> previous_;
};

// A context menu over a widget: a popover menu of its own. It is kept, closed, until the
// next context menu replaces it or its widget goes, so that the chosen item's action is
// still there when GTK activates it.
class ContextMenu {
 public:
  // Shows `menu`'s items over `parent` at `at` (widget coordinates).
  ContextMenu(GtkWidget* parent, const MenuItem& menu, graphene_point_t at, MenuActivation on_activate);
  ~ContextMenu();
  ContextMenu(const ContextMenu&) = delete;
  ContextMenu& operator=(const ContextMenu&) = delete;

  GtkPopover* popover() const { return GTK_POPOVER(popover_); }

 private:
  GObjectRef<GSimpleActionGroup> actions_;
  std::unique_ptr<MenuModel> model_;
  GtkWidget* popover_ = nullptr;  // with a reference of our own
};

}  // namespace tarvelo::platform::gtk
