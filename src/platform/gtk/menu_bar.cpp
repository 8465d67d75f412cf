/*
 * Turns MenuItem trees into GIO menu models whose entries fire GSimpleActions, for the
 * application's menu bar and for popover context menus. MenuModel::build walks the items and gives
 * each shown leaf a Slot that owns a uniquely named action, connects its activate signal and adds
 * it to an action map. Accelerators go to the application when there is one, and otherwise become
 * a display-only attribute. MenuBarInstaller keeps one menu-bar GMenu on the application and
 * refills it on each install, retiring the old model's actions first. ContextMenu builds its model
 * into a private "popup" action group and shows it in a popover on a parent widget.
 */
#include "platform/gtk/menu_bar.h"

#include <utility>

namespace tarvelo::platform::gtk {
namespace {

// Accelerator key names and their GDK key names.
constexpr std::pair<std::string_view, std::string_view> kGdkKeyNames[] = {
    {"Space", "space"},         {"Enter", "Return"},          {"Tab", "Tab"},
    {"Escape", "Escape"},       {"Backspace", "BackSpace"},   {"Delete", "Delete"},
    {"Insert", "Insert"},       {"Home", "Home"},             {"End", "End"},
    {"PageUp", "Page_Up"},      {"PageDown", "Page_Down"},    {"ArrowUp", "Up"},
    {"ArrowDown", "Down"},      {"ArrowLeft", "Left"},        {"ArrowRight", "Right"},
    {"CapsLock", "Caps_Lock"},  {"NumLock", "Num_Lock"},      {"ScrollLock", "Scroll_Lock"},
    {"PrintScreen", "Print"},   {"NumpadAdd", "KP_Add"},      {"NumpadSubtract", "KP_Subtract"},
    {"NumpadMultiply", "KP_Multiply"}, {"NumpadDivide", "KP_Divide"},
    {"NumpadDecimal", "KP_Decimal"},   {"NumpadEnter", "KP_Enter"},
};

// macOS standard image names and the freedesktop icon-naming names closest to them.
constexpr std::pair<std::string_view, std::string_view> kFreedesktopIcons[] = {
    {"Add", "list-add"},
    {"Advanced", "preferences-other"},
    {"Bluetooth", "bluetooth"},
    {"Bookmarks", "user-bookmarks"},
    {"Caution", "dialog-warning"},
    {"ColorPanel", "preferences-desktop-theme"},
    {"ColumnView", "view-column"},
    {"Computer", "computer"},
    {"EnterFullScreen", "view-fullscreen"},
    {"Everyone", "system-users"},
    {"ExitFullScreen", "view-restore"},
    {"FlowView", "view-grid"},
    {"Folder", "folder"},
    {"FolderBurnable", "media-optical"},
    {"FolderSmart", "folder-saved-search"},
    {"FollowLinkFreestanding", "go-jump"},
    {"FontPanel", "preferences-desktop-font"},
    {"GoLeft", "go-previous"},
    {"GoRight", "go-next"},
    {"Home", "user-home"},
    {"IChatTheater", "video-display"},
    {"IconView", "view-grid"},
    {"Info", "dialog-information"},
    {"InvalidDataFreestanding", "dialog-error"},
    {"LeftFacingTriangle", "pan-start"},
    {"ListView", "view-list"},
    {"LockLocked", "changes-prevent"},
    {"LockUnlocked", "changes-allow"},
    {"MenuMixedState", "list-remove"},
    {"MenuOnState", "object-select"},
    {"MobileMe", "network-server"},
    {"MultipleDocuments", "edit-copy"},
    {"Network", "network-workgroup"},
    {"Path", "folder-open"},
    {"PreferencesGeneral", "preferences-system"},
    {"QuickLook", "view-reveal"},
    {"RefreshFreestanding", "view-refresh"},
    {"Refresh", "view-refresh"},
    {"Remove", "list-remove"},
    {"RevealFreestanding", "edit-find"},
    {"RightFacingTriangle", "pan-end"},
    {"Share", "emblem-shared"},
    {"Slideshow", "x-office-presentation"},
    {"SmartBadge", "emblem-default"},
    {"StatusAvailable", "user-available"},
    {"StatusNone", "user-offline"},
    {"StatusPartiallyAvailable", "user-away"},
    {"StatusUnavailable", "user-busy"},
    {"StopProgressFreestanding", "process-stop"},
    {"StopProgress", "process-stop"},
    {"TrashEmpty", "user-trash"},
    {"TrashFull", "user-trash-full"},
    {"User", "avatar-default"},
    {"UserAccounts", "system-users"},
    {"UserGroup", "system-users"},
    {"UserGuest", "avatar-default"},
};

// The item's picture as a GIcon, or null.
GIcon* icon_of(const MenuItem& item) {
  // Returns a new reference the caller unrefs. A native name decides alone: an unmapped name gives
  // no icon, and pixels are then not consulted.
  if (!item.icon) return nullptr;
  if (item.icon->native_name) {
    const auto name = freedesktop_icon_name(*item.icon->native_name);
    return name ? g_themed_icon_new(std::string(*name).c_str()) : nullptr;
  }
  if (!item.icon->pixels) return nullptr;
  return G_ICON(texture_of(*item.icon->pixels).release());
}

}  // namespace

GObjectRef<GdkTexture> texture_of(const Icon& icon) {
  // Four bytes per RGBA pixel, so a 16x16 icon has a stride of 64 and must carry exactly 1024
  // bytes; any other size, or a zero dimension, yields an empty ref.
  const std::size_t stride = std::size_t{icon.width} * 4;
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != stride * icon.height) return {};
  // g_bytes_new copies the pixels, so the texture does not depend on the icon's vector; the
  // texture keeps its own reference, so ours is dropped below.
  GBytes* pixels = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkTexture* texture = gdk_memory_texture_new(static_cast<int>(icon.width), static_cast<int>(icon.height),
                                               GDK_MEMORY_R8G8B8A8, pixels, stride);
  g_bytes_unref(pixels);
  return GObjectRef<GdkTexture>::adopt(texture);
}

// Builds a GTK accelerator string such as "<Primary><Shift>s", or nullopt when there is no key,
// the key has no GDK name, or GTK rejects the result.
std::optional<std::string> gtk_accelerator(const MenuItem& item) {
  if (!item.accelerator || item.accelerator->key.empty()) return std::nullopt;
  const Accelerator& accelerator = *item.accelerator;
  // A predefined Fullscreen item with both primary and control set ignores its key and gets F11.
  if (accelerator.primary && accelerator.control && item.kind == PredefinedKind::Fullscreen &&
      item.type == MenuItem::Type::Predefined) {
    return "F11";  // the full-screen key of Linux desktops
  }

  std::string key;
  // A single character is lowercased and named by its keyval, so "S" becomes "s" and Shift must
  // come from the modifier flag.
  if (g_utf8_strlen(accelerator.key.c_str(), -1) == 1) {
    const gunichar character = g_utf8_get_char(accelerator.key.c_str());
    const char* name = gdk_keyval_name(gdk_unicode_to_keyval(g_unichar_tolower(character)));
    if (name == nullptr) return std::nullopt;
    key = name;
  } else {
    // Other names pass through unless the table renames them, so "F5" stays "F5" and "PageUp"
    // becomes "Page_Up".
    key = accelerator.key;
    for (const auto& [ours, gdk] : kGdkKeyNames) {
      if (ours == accelerator.key) key = gdk;
    }
    // Keypad digits: "Numpad7" has seven characters and becomes "KP_7"; longer Numpad names come
    // from the table.
    if (accelerator.key.starts_with("Numpad") && accelerator.key.size() == 7) key = "KP_" + accelerator.key.substr(6);
    if (gdk_keyval_from_name(key.c_str()) == GDK_KEY_VoidSymbol) return std::nullopt;
  }

  std::string text;
  // Primary and control both map to <Primary>, so setting either or both gives a single modifier.
  if (accelerator.primary || accelerator.control) text += "<Primary>";
  if (accelerator.super) text += "<Super>";
  if (accelerator.shift) text += "<Shift>";
  if (accelerator.alt) text += "<Alt>";
  text += key;
  if (!gtk_accelerator_parse(text.c_str(), nullptr, nullptr)) return std::nullopt;
  return text;
}

// Doubles each underscore so GTK's mnemonic parsing shows it literally: "Save_As" becomes
// "Save__As".
std::string menu_label(std::string_view text) {
  std::string label;
  label.reserve(text.size());
  for (const char c : text) {
    if (c == '_') label += '_';
    label += c;
  }
  return label;
}

// build_items leaves out items of these five kinds; every other predefined kind gets an action.
bool shows_kind(PredefinedKind kind) {
  switch (kind) {
    case PredefinedKind::Hide:
    case PredefinedKind::HideOthers:
    case PredefinedKind::ShowAll:
    case PredefinedKind::BringAllToFront:
    case PredefinedKind::Services:
      return false;
    default:
      return true;
  }
}

// Linear search over the table; the first match wins.
std::optional<std::string_view> freedesktop_icon_name(std::string_view native_name) {
  for (const auto& [mac, freedesktop] : kFreedesktopIcons) {
    if (mac == native_name) return freedesktop;
  }
  return std::nullopt;
}

// --- MenuModel -------------------------------------------------------------------------

struct MenuModel::Slot {
  // The action's activate handler gets this slot as its data, so the slot must outlive the
  // connection; retire() disconnects it before the slot can go.
  MenuModel* owner;
  MenuItem item;
  std::string action_name;  // without the prefix
  GObjectRef<GSimpleAction> action;

  static void on_activate(GSimpleAction*, GVariant*, gpointer self) {
    auto* slot = static_cast<Slot*>(self);
    // Copied: the handler may replace the menu, which frees this slot.
    const MenuItem item = slot->item;
    // The callback is copied for the same reason as the item: replacing the menu may destroy the
    // model it belongs to.
    const MenuActivation on_activate = slot->owner->on_activate_;
    on_activate(item);
  }
};

// Shared by all models, so two models on one action map never produce the same action name, such
// as the retired menu bar and its replacement.
unsigned MenuModel::next_generation_ = 0;

MenuModel::MenuModel(GActionMap* actions, std::string prefix, GtkApplication* application, MenuActivation on_activate)
    : actions_(actions),
      prefix_(std::move(prefix)),
      application_(application),
      on_activate_(std::move(on_activate)),
      generation_(++next_generation_) {}

MenuModel::~MenuModel() { retire(); }

// Runs once; later calls and the destructor's call do nothing. It clears accelerators with an
// empty null-terminated list, and only when an application was given. Slots stay allocated until
// the model is destroyed.
void MenuModel::retire() {
  if (retired_) return;
  retired_ = true;
  for (const auto& slot : slots_) {
    g_signal_handlers_disconnect_by_data(slot->action.get(), slot.get());
    if (application_ != nullptr) {
      const std::string detailed = prefix_ + "." + slot->action_name;
      const char* none[] = {nullptr};
      gtk_application_set_accels_for_action(application_, detailed.c_str(), none);
    }
    g_action_map_remove_action(actions_, slot->action_name.c_str());
  }
}

void MenuModel::add_action(GMenu* section, const MenuItem& item) {
  auto slot = std::make_unique<Slot>();
  slot->owner = this;
  slot->item = item;
  // Generation 3's fourth slot is named "menu-3-3", and with the "app" prefix its detailed name is
  // "app.menu-3-3".
  slot->action_name = "menu-" + std::to_string(generation_) + "-" + std::to_string(slots_.size());
  // A check item's action carries its mark as a boolean state, which GTK draws.
  GSimpleAction* action =
      item.checked ? g_simple_action_new_stateful(slot->action_name.c_str(), nullptr, g_variant_new_boolean(*item.checked))
                   : g_simple_action_new(slot->action_name.c_str(), nullptr);
  slot->action = GObjectRef<GSimpleAction>::adopt(action);
  g_simple_action_set_enabled(action, item.enabled);
  g_signal_connect(action, "activate", G_CALLBACK(&Slot::on_activate), slot.get());
  g_action_map_add_action(actions_, G_ACTION(action));

  const std::string detailed = prefix_ + "." + slot->action_name;
  // With an application the accelerator is registered with it and works as a key binding.
  if (const auto accelerator = gtk_accelerator(item); accelerator && application_ != nullptr) {
    const char* accels[] = {accelerator->c_str(), nullptr};
    gtk_application_set_accels_for_action(application_, detailed.c_str(), accels);
  }
  GMenuItem* entry = g_menu_item_new(menu_label(item.text).c_str(), detailed.c_str());
  // Without an application (context menus) the accelerator is only a display attribute.
  if (const auto accelerator = gtk_accelerator(item); accelerator && application_ == nullptr) {
    // Shown beside the item; in a context menu it is a reminder only.
    g_menu_item_set_attribute(entry, "accel", "s", accelerator->c_str());
  }
  if (GIcon* icon = icon_of(item)) {
    g_menu_item_set_icon(entry, icon);
    g_object_unref(icon);
  }
  g_menu_append_item(section, entry);
  g_object_unref(entry);
  // The unique_ptr keeps the slot's address stable, which the signal connection relies on.
  slots_.push_back(std::move(slot));
}

// Returns a new GMenu the caller owns. Separators close the current section and empty sections are
// dropped, so [Copy, Separator, Separator, Paste] gives two sections. In a bar, submenus go
// straight into the top menu and every other item is skipped.
GMenu* MenuModel::build_items(const std::vector<MenuItem>& items, bool bar) {
  GMenu* menu = g_menu_new();
  GMenu* section = g_menu_new();
  const auto close_section = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0) {
      g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
    }
    // The appended section item keeps its own reference to the section.
    g_object_unref(section);
    section = g_menu_new();
  };
  for (const MenuItem& item : items) {
    if (item.type == MenuItem::Type::Submenu) {
      append_submenu(bar ? menu : section, item);
    } else if (bar) {
      continue;  // a menu bar shows menus only
    } else if (item.type == MenuItem::Type::Custom) {
      add_action(section, item);
    } else if (item.kind == PredefinedKind::Separator) {
      close_section();
    } else if (shows_kind(item.kind)) {
      add_action(section, item);
    }
  }
  close_section();
  g_object_unref(section);
  return menu;
}

void MenuModel::append_submenu(GMenu* menu, const MenuItem& submenu) {
  // Nested items register in this same model, so slot numbering continues across the whole tree.
  GMenu* items = build_items(submenu.items, /*bar=*/false);
  // GTK would show an empty drop-down (the Help menu, which AppKit fills on macOS).
  if (g_menu_model_get_n_items(G_MENU_MODEL(items)) > 0) {
    GMenuItem* entry = g_menu_item_new_submenu(menu_label(submenu.text).c_str(), G_MENU_MODEL(items));
    if (GIcon* icon = icon_of(submenu)) {
      g_menu_item_set_icon(entry, icon);
      g_object_unref(icon);
    }
    // GTK menus have no disabled submenus; a disabled one is left out.
    if (submenu.enabled) g_menu_append_item(menu, entry);
    g_object_unref(entry);
  }
  g_object_unref(items);
}

// Adopts the reference build_items returns.
GObjectRef<GMenu> MenuModel::build(const std::vector<MenuItem>& items, bool bar) {
  return GObjectRef<GMenu>::adopt(build_items(items, bar));
}

// --- MenuBarInstaller ------------------------------------------------------------------

MenuBarInstaller::MenuBarInstaller(GtkApplication* application, MenuActivation on_activate)
    : application_(application), on_activate_(std::move(on_activate)) {}

MenuBarInstaller::~MenuBarInstaller() = default;

// Each install keeps the previous model alive for one more round; two installs later it is
// destroyed, and its destructor's retire() then does nothing.
void MenuBarInstaller::install(const MenuBar& menu) {
  // The old bar's actions and accelerators go first, as the new bar may use the same keys;
  // its slots stay until the next change.
  if (current_) current_->retire();
  previous_ = std::move(current_);
  // The "app" prefix is the action namespace of the GtkApplication's own action map, where these
  // actions are added.
  current_ = std::make_unique<MenuModel>(G_ACTION_MAP(application_), "app", application_, on_activate_);
  GObjectRef<GMenu> built = current_->build(menu.submenus, /*bar=*/true);
  // The application keeps one menu-bar model and its contents change: windows follow a
  // model's changes, but not the application being given another model.
  if (!bar_) {
    bar_ = GObjectRef<GMenu>::adopt(g_menu_new());
    gtk_application_set_menubar(application_, G_MENU_MODEL(bar_.get()));
  }
  g_menu_remove_all(bar_.get());
  // Each top-level entry is copied with its attributes and submenu link into the persistent bar,
  // which its windows are already following.
  for (int index = 0; index < g_menu_model_get_n_items(G_MENU_MODEL(built.get())); ++index) {
    GMenuItem* item = g_menu_item_new_from_model(G_MENU_MODEL(built.get()), index);
    g_menu_append_item(bar_.get(), item);
    g_object_unref(item);
  }
}

// --- ContextMenu -----------------------------------------------------------------------

ContextMenu::ContextMenu(GtkWidget* parent, const MenuItem& menu, graphene_point_t at, MenuActivation on_activate)
    : actions_(GObjectRef<GSimpleActionGroup>::adopt(g_simple_action_group_new())) {
  // No application: accelerators are shown but not bound. The prefix must match the group name
  // inserted below.
  model_ = std::make_unique<MenuModel>(G_ACTION_MAP(actions_.get()), "popup", nullptr, std::move(on_activate));
  GObjectRef<GMenu> items = model_->build(menu.items);
  // Sinks the floating reference so this object owns the popover until the destructor's unref.
  popover_ = GTK_WIDGET(g_object_ref_sink(
      gtk_popover_menu_new_from_model_full(G_MENU_MODEL(items.get()), GTK_POPOVER_MENU_NESTED)));
  gtk_widget_insert_action_group(popover_, "popup", G_ACTION_GROUP(actions_.get()));
  gtk_widget_set_parent(popover_, parent);
  gtk_popover_set_has_arrow(GTK_POPOVER(popover_), FALSE);
  gtk_popover_set_position(GTK_POPOVER(popover_), GTK_POS_BOTTOM);
  gtk_widget_set_halign(popover_, GTK_ALIGN_START);
  // A 1x1 rectangle at the truncated point in the parent's coordinates; with bottom position and
  // start alignment the menu opens below it and extends to the right.
  const GdkRectangle point{static_cast<int>(at.x), static_cast<int>(at.y), 1, 1};
  gtk_popover_set_pointing_to(GTK_POPOVER(popover_), &point);
  gtk_popover_popup(GTK_POPOVER(popover_));
}

// Unparents only while still parented, then drops the reference taken at construction.
ContextMenu::~ContextMenu() {
  if (gtk_widget_get_parent(popover_) != nullptr) gtk_widget_unparent(popover_);
  g_object_unref(popover_);
}

}  // namespace tarvelo::platform::gtk
