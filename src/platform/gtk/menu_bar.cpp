#include "platform/gtk/menu_bar.h"

#include <utility>

#include "platform/gtk/gobject_ref.h"

namespace tarvelo::platform::gtk {

std::optional<std::string> gtk_accelerator(const MenuItem& item) {
  if (!item.accelerator || item.accelerator->key.empty()) return std::nullopt;
  const Accelerator& accelerator = *item.accelerator;
  if (accelerator.primary && accelerator.control && item.kind == PredefinedKind::Fullscreen &&
      item.type == MenuItem::Type::Predefined) {
    return "F11";  // the full-screen key of Linux desktops
  }

  std::string key;
  if (g_utf8_strlen(accelerator.key.c_str(), -1) == 1) {
    const gunichar character = g_utf8_get_char(accelerator.key.c_str());
    const char* name = gdk_keyval_name(gdk_unicode_to_keyval(g_unichar_tolower(character)));
    if (name == nullptr) return std::nullopt;
    key = name;
  } else {
    if (gdk_keyval_from_name(accelerator.key.c_str()) == GDK_KEY_VoidSymbol) return std::nullopt;
    key = accelerator.key;
  }

  std::string text;
  if (accelerator.primary || accelerator.control) text += "<Primary>";
  if (accelerator.shift) text += "<Shift>";
  if (accelerator.alt) text += "<Alt>";
  text += key;
  if (!gtk_accelerator_parse(text.c_str(), nullptr, nullptr)) return std::nullopt;
  return text;
}

std::string menu_label(std::string_view text) {
  std::string label;
  label.reserve(text.size());
  for (const char c : text) {
    if (c == '_') label += '_';
    label += c;
  }
  return label;
}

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

struct MenuBarInstaller::Slot {
  MenuBarInstaller* owner;
  MenuItem item;
  std::string action_name;  // without the "app." prefix
  GObjectRef<GSimpleAction> action;

  static void on_activate(GSimpleAction*, GVariant*, gpointer self) {
    auto* slot = static_cast<Slot*>(self);
    // Copied: the handler may install a new menu bar, which frees this slot.
    const MenuItem item = slot->item;
    const Activation on_activate = slot->owner->on_activate_;
    on_activate(item);
  }
};

MenuBarInstaller::MenuBarInstaller(GtkApplication* application, Activation on_activate)
    : application_(application), on_activate_(std::move(on_activate)) {}

MenuBarInstaller::~MenuBarInstaller() { remove_actions(); }

void MenuBarInstaller::remove_actions() {
  for (const auto& slot : slots_) {
    g_signal_handlers_disconnect_by_data(slot->action.get(), slot.get());
    const std::string detailed = "app." + slot->action_name;
    const char* none[] = {nullptr};
    gtk_application_set_accels_for_action(application_, detailed.c_str(), none);
    g_action_map_remove_action(G_ACTION_MAP(application_), slot->action_name.c_str());
  }
  slots_.clear();
}

void MenuBarInstaller::add_action(GMenu* section, const MenuItem& item) {
  auto slot = std::make_unique<Slot>();
  slot->owner = this;
  slot->item = item;
  slot->action_name = "menu-" + std::to_string(generation_) + "-" + std::to_string(slots_.size());
  slot->action = GObjectRef<GSimpleAction>::adopt(g_simple_action_new(slot->action_name.c_str(), nullptr));
  g_simple_action_set_enabled(slot->action.get(), item.enabled);
  g_signal_connect(slot->action.get(), "activate", G_CALLBACK(&Slot::on_activate), slot.get());
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(slot->action.get()));

  const std::string detailed = "app." + slot->action_name;
  if (const auto accelerator = gtk_accelerator(item)) {
    const char* accels[] = {accelerator->c_str(), nullptr};
    gtk_application_set_accels_for_action(application_, detailed.c_str(), accels);
  }
  g_menu_append(section, menu_label(item.text).c_str(), detailed.c_str());
  slots_.push_back(std::move(slot));
}

GMenu* MenuBarInstaller::build_items(const std::vector<MenuItem>& items) {
  // Separators become section boundaries, which GTK draws as separators.
  GMenu* menu = g_menu_new();
  GMenu* section = g_menu_new();
  const auto close_section = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0) {
      g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
    }
    g_object_unref(section);
    section = g_menu_new();
  };
  for (const MenuItem& item : items) {
    if (item.type == MenuItem::Type::Submenu) {
      append_submenu(section, item);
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

void MenuBarInstaller::append_submenu(GMenu* menu, const MenuItem& submenu) {
  GMenu* items = build_items(submenu.items);
  // GTK would show an empty drop-down (the Help menu, which AppKit fills on macOS).
  if (g_menu_model_get_n_items(G_MENU_MODEL(items)) > 0) {
    g_menu_append_submenu(menu, menu_label(submenu.text).c_str(), G_MENU_MODEL(items));
  }
  g_object_unref(items);
}

void MenuBarInstaller::install(const MenuBar& menu) {
  remove_actions();
  ++generation_;
  GMenu* bar = g_menu_new();
  for (const MenuItem& submenu : menu.submenus) append_submenu(bar, submenu);
  gtk_application_set_menubar(application_, G_MENU_MODEL(bar));
  g_object_unref(bar);
}

}  // namespace tarvelo::platform::gtk
