// `menu`: native menus and their items, kept in the web view's resource table and named
// by resource id and kind. Picking an item is reported through a channel.
const NativeIcon = Object.freeze(
  Object.fromEntries(
    ['Add', 'Advanced', 'Bluetooth', 'Bookmarks', 'Caution', 'ColorPanel', 'ColumnView', 'Computer',
     'EnterFullScreen', 'Everyone', 'ExitFullScreen', 'FlowView', 'Folder', 'FolderBurnable', 'FolderSmart',
     'FollowLinkFreestanding', 'FontPanel', 'GoLeft', 'GoRight', 'Home', 'IChatTheater', 'IconView', 'Info',
     'InvalidDataFreestanding', 'LeftFacingTriangle', 'ListView', 'LockLocked', 'LockUnlocked', 'MenuMixedState',
     'MenuOnState', 'MobileMe', 'MultipleDocuments', 'Network', 'Path', 'PreferencesGeneral', 'QuickLook',
     'RefreshFreestanding', 'Refresh', 'Remove', 'RevealFreestanding', 'RightFacingTriangle', 'Share',
     'Slideshow', 'SmartBadge', 'StatusAvailable', 'StatusNone', 'StatusPartiallyAvailable',
     'StatusUnavailable', 'StopProgressFreestanding', 'StopProgress', 'TrashEmpty', 'TrashFull', 'User',
     'UserAccounts', 'UserGroup', 'UserGuest'].map((name) => [name, name])
  )
)

// Options as "plugin:menu|new" reads them: children become item references or converted
// objects, an `action` becomes the item's handler channel, icons become image arguments.
function menuOptions(options) {
  if (options === null || options === undefined) return undefined
  const out = { ...options }
  delete out.action
  if ('action' in options && typeof options.action === 'function') out.handler = new Channel(options.action)
  if ('icon' in options) out.icon = typeof options.icon === 'string' ? options.icon : transformImage(options.icon)
  if (Array.isArray(options.items)) out.items = options.items.map(menuItemArgument)
  if (options.item && typeof options.item === 'object' && options.item.About) {
    const about = { ...options.item.About }
    if ('icon' in about) about.icon = transformImage(about.icon)
    out.item = { About: about }
  }
  return out
}

function menuItemArgument(item) {
  if (item instanceof MenuItemBase) return [item.rid, item.kind]
  if (Array.isArray(item)) return item
  return menuOptions(item)
}

// A reply's item description [rid, id, kind] as an object of its class.
function itemFromKind([rid, id, kind]) {
  switch (kind) {
    case 'Submenu':
      return new Submenu(rid, id)
    case 'Predefined':
      return new PredefinedMenuItem(rid, id)
    case 'Check':
      return new CheckMenuItem(rid, id)
    case 'Icon':
      return new IconMenuItem(rid, id)
    case 'Menu':
      return new Menu(rid, id)
    default:
      return new MenuItem(rid, id)
  }
}

async function newMenuItem(kind, options) {
  const { action, ...rest } = options ?? {}
  const args = { kind, handler: new Channel(typeof action === 'function' ? action : undefined) }
  if (options !== null && options !== undefined) args.options = menuOptions(rest)
  return invoke('plugin:menu|new', args)
}

class MenuItemBase extends Resource {
  #id
  #kind
  constructor(rid, id, kind) {
    super(rid)
    this.#id = id
    this.#kind = kind
  }
  get id() {
    return this.#id
  }
  get kind() {
    return this.#kind
  }
}

// Methods shared by several kinds, by the command's name.
const textMethods = {
  async text() {
    return invoke('plugin:menu|text', { rid: this.rid, kind: this.kind })
  },
  async setText(text) {
    return invoke('plugin:menu|set_text', { rid: this.rid, kind: this.kind, text })
  },
}
const enabledMethods = {
  async isEnabled() {
    return invoke('plugin:menu|is_enabled', { rid: this.rid, kind: this.kind })
  },
  async setEnabled(enabled) {
    return invoke('plugin:menu|set_enabled', { rid: this.rid, kind: this.kind, enabled })
  },
}
const acceleratorMethods = {
  async setAccelerator(accelerator) {
    return invoke('plugin:menu|set_accelerator', { rid: this.rid, kind: this.kind, accelerator: accelerator ?? null })
  },
}
const iconMethods = {
  async setIcon(icon) {
    const value = icon === null || icon === undefined ? null : typeof icon === 'string' ? icon : transformImage(icon)
    return invoke('plugin:menu|set_icon', { rid: this.rid, kind: this.kind, icon: value })
  },
}
const containerMethods = {
  async append(items) {
    const list = Array.isArray(items) ? items : [items]
    return invoke('plugin:menu|append', { rid: this.rid, kind: this.kind, items: list.map(menuItemArgument) })
  },
  async prepend(items) {
    const list = Array.isArray(items) ? items : [items]
    return invoke('plugin:menu|prepend', { rid: this.rid, kind: this.kind, items: list.map(menuItemArgument) })
  },
  async insert(items, position) {
    const list = Array.isArray(items) ? items : [items]
    return invoke('plugin:menu|insert', {
      rid: this.rid,
      kind: this.kind,
      items: list.map(menuItemArgument),
      position,
    })
  },
  async remove(item) {
    return invoke('plugin:menu|remove', { rid: this.rid, kind: this.kind, item: [item.rid, item.kind] })
  },
  async removeAt(position) {
    const item = await invoke('plugin:menu|remove_at', { rid: this.rid, kind: this.kind, position })
    return item === null ? null : itemFromKind(item)
  },
  async items() {
    const items = await invoke('plugin:menu|items', { rid: this.rid, kind: this.kind })
    return items.map(itemFromKind)
  },
  async get(id) {
    const item = await invoke('plugin:menu|get', { rid: this.rid, kind: this.kind, id })
    return item === null ? null : itemFromKind(item)
  },
  async popup(at, window) {
    return invoke('plugin:menu|popup', {
      rid: this.rid,
      kind: this.kind,
      window: window?.label ?? null,
      at: taggedPosition(at),
    })
  },
}

class Menu extends MenuItemBase {
  constructor(rid, id) {
    super(rid, id, 'Menu')
  }
  static async new(options) {
    const [rid, id] = await newMenuItem('Menu', options)
    return new Menu(rid, id)
  }
  static async default() {
    const [rid, id] = await invoke('plugin:menu|create_default')
    return new Menu(rid, id)
  }
  async setAsAppMenu() {
    const previous = await invoke('plugin:menu|set_as_app_menu', { rid: this.rid })
    return previous === null ? null : new Menu(previous[0], previous[1])
  }
  async setAsWindowMenu(window) {
    const previous = await invoke('plugin:menu|set_as_window_menu', { rid: this.rid, window: window?.label ?? null })
    return previous === null ? null : new Menu(previous[0], previous[1])
  }
}
Object.assign(Menu.prototype, containerMethods)

class Submenu extends MenuItemBase {
  constructor(rid, id) {
    super(rid, id, 'Submenu')
  }
  static async new(options) {
    const [rid, id] = await newMenuItem('Submenu', options)
    return new Submenu(rid, id)
  }
  async setAsWindowsMenuForNSApp() {
    return invoke('plugin:menu|set_as_windows_menu_for_nsapp', { rid: this.rid })
  }
  async setAsHelpMenuForNSApp() {
    return invoke('plugin:menu|set_as_help_menu_for_nsapp', { rid: this.rid })
  }
}
Object.assign(Submenu.prototype, containerMethods, textMethods, enabledMethods, iconMethods)

class MenuItem extends MenuItemBase {
  constructor(rid, id) {
    super(rid, id, 'MenuItem')
  }
  static async new(options) {
    const [rid, id] = await newMenuItem('MenuItem', options)
    return new MenuItem(rid, id)
  }
}
Object.assign(MenuItem.prototype, textMethods, enabledMethods, acceleratorMethods)

class CheckMenuItem extends MenuItemBase {
  constructor(rid, id) {
    super(rid, id, 'Check')
  }
  static async new(options) {
    const [rid, id] = await newMenuItem('Check', options)
    return new CheckMenuItem(rid, id)
  }
  async isChecked() {
    return invoke('plugin:menu|is_checked', { rid: this.rid })
  }
  async setChecked(checked) {
    return invoke('plugin:menu|set_checked', { rid: this.rid, checked })
  }
}
Object.assign(CheckMenuItem.prototype, textMethods, enabledMethods, acceleratorMethods)

class IconMenuItem extends MenuItemBase {
  constructor(rid, id) {
    super(rid, id, 'Icon')
  }
  static async new(options) {
    const [rid, id] = await newMenuItem('Icon', options)
    return new IconMenuItem(rid, id)
  }
}
Object.assign(IconMenuItem.prototype, textMethods, enabledMethods, acceleratorMethods, iconMethods)

class PredefinedMenuItem extends MenuItemBase {
  constructor(rid, id) {
    super(rid, id, 'Predefined')
  }
  static async new(options) {
    const [rid, id] = await newMenuItem('Predefined', options)
    return new PredefinedMenuItem(rid, id)
  }
}
Object.assign(PredefinedMenuItem.prototype, textMethods)

const menu = Object.freeze({
  Menu,
  Submenu,
  MenuItem,
  IconMenuItem,
  CheckMenuItem,
  PredefinedMenuItem,
  NativeIcon,
  itemFromKind,
})
