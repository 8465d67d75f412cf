// `tray`: status-bar icons. This program has no tray component, so every call is answered
// "plugin tray not found"; the wrappers are here so that pages written for it load.
class TrayIcon extends Resource {
  #id
  constructor(rid, id) {
    super(rid)
    this.#id = id
  }
  get id() {
    return this.#id
  }
  static async new(options = {}) {
    const converted = { ...options }
    delete converted.action
    if ('icon' in options) converted.icon = transformImage(options.icon)
    if (options.menu) converted.menu = [options.menu.rid, options.menu.kind]
    const handler = new Channel(typeof options.action === 'function' ? options.action : undefined)
    const [rid, id] = await invoke('plugin:tray|new', { options: converted, handler })
    return new TrayIcon(rid, id)
  }
  static async getById(id) {
    const rid = await invoke('plugin:tray|get_by_id', { id })
    return rid === null ? null : new TrayIcon(rid, id)
  }
  static async removeById(id) {
    return invoke('plugin:tray|remove_by_id', { id })
  }
  async setIcon(icon) {
    return invoke('plugin:tray|set_icon', { rid: this.rid, icon: transformImage(icon) })
  }
  async setMenu(menu) {
    return invoke('plugin:tray|set_menu', { rid: this.rid, menu: menu ? [menu.rid, menu.kind] : null })
  }
  async setTooltip(tooltip) {
    return invoke('plugin:tray|set_tooltip', { rid: this.rid, tooltip: tooltip ?? null })
  }
  async setTitle(title) {
    return invoke('plugin:tray|set_title', { rid: this.rid, title: title ?? null })
  }
  async setVisible(visible) {
    return invoke('plugin:tray|set_visible', { rid: this.rid, visible })
  }
  async setTempDirPath(path) {
    return invoke('plugin:tray|set_temp_dir_path', { rid: this.rid, path: path ?? null })
  }
  async setIconAsTemplate(asTemplate) {
    return invoke('plugin:tray|set_icon_as_template', { rid: this.rid, asTemplate })
  }
  async setIconWithAsTemplate(icon, asTemplate) {
    return invoke('plugin:tray|set_icon_with_as_template', { rid: this.rid, icon: transformImage(icon), asTemplate })
  }
  async setShowMenuOnLeftClick(onLeft) {
    return invoke('plugin:tray|set_show_menu_on_left_click', { rid: this.rid, onLeft })
  }
  // The older name of setShowMenuOnLeftClick.
  async setMenuOnLeftClick(onLeft) {
    return invoke('plugin:tray|set_show_menu_on_left_click', { rid: this.rid, onLeft })
  }
}

const tray = Object.freeze({ TrayIcon })
