// `window`: the native windows. A `Window` has one method for every command of the window
// family; each sends the window's label, and setters their value as `value`.
const UserAttentionType = Object.freeze({ Critical: 1, Informational: 2 })

const ProgressBarStatus = Object.freeze({
  None: 'none',
  Normal: 'normal',
  Indeterminate: 'indeterminate',
  Paused: 'paused',
  Error: 'error',
})

const EffectState = Object.freeze({
  FollowsWindowActiveState: 'followsWindowActiveState',
  Active: 'active',
  Inactive: 'inactive',
})

const Effect = Object.freeze({
  AppearanceBased: 'appearanceBased',
  Light: 'light',
  Dark: 'dark',
  MediumLight: 'mediumLight',
  UltraDark: 'ultraDark',
  Titlebar: 'titlebar',
  Selection: 'selection',
  Menu: 'menu',
  Popover: 'popover',
  Sidebar: 'sidebar',
  HeaderView: 'headerView',
  Sheet: 'sheet',
  WindowBackground: 'windowBackground',
  HudWindow: 'hudWindow',
  FullScreenUI: 'fullScreenUI',
  Tooltip: 'tooltip',
  ContentBackground: 'contentBackground',
  UnderWindowBackground: 'underWindowBackground',
  UnderPageBackground: 'underPageBackground',
  Mica: 'mica',
  Blur: 'blur',
  Acrylic: 'acrylic',
  Tabbed: 'tabbed',
  TabbedDark: 'tabbedDark',
  TabbedLight: 'tabbedLight',
})

// The event a close-request handler receives: it may keep the window open.
class CloseRequestedEvent {
  #prevented = false
  constructor(envelope) {
    this.event = envelope.event
    this.id = envelope.id
  }
  preventDefault() {
    this.#prevented = true
  }
  isPreventDefault() {
    return this.#prevented
  }
}

function monitorFrom(reply) {
  if (reply === null || reply === undefined) return null
  return {
    name: reply.name,
    scaleFactor: reply.scaleFactor,
    position: new PhysicalPosition(reply.position.x, reply.position.y),
    size: new PhysicalSize(reply.size.width, reply.size.height),
    workArea: {
      position: new PhysicalPosition(reply.workArea.position.x, reply.workArea.position.y),
      size: new PhysicalSize(reply.workArea.size.width, reply.workArea.size.height),
    },
  }
}

const asPosition = (reply) => new PhysicalPosition(reply.x, reply.y)
const asSize = (reply) => new PhysicalSize(reply.width, reply.height)
// Passed to a constructor for an object that stands for a window or web view that exists
// already: nothing is created.
const EXISTING = Object.freeze({})

const asWindows = (labels) => labels.map((label) => new Window(label, EXISTING))

// How each value is sent.
const asIs = (value) => value
const sizeValue = (size) => taggedSize(size)
const positionValue = (position) => taggedPosition(position)
const imageValue = (icon) => transformImage(icon)
const optionalValue = (value) => value ?? null

// The window family, one row per command: [command, arguments, reply conversion]. The
// method is the command's name in camel case. Arguments: 'label' sends the window's label,
// a function sends the label and the method's first argument, converted, as `value`, and
// 'none' sends nothing (commands about no one window).
const WINDOW_COMMANDS = [
  ['get_all_windows', 'none', asWindows],
  ['scale_factor', 'label'],
  ['inner_position', 'label', asPosition],
  ['outer_position', 'label', asPosition],
  ['inner_size', 'label', asSize],
  ['outer_size', 'label', asSize],
  ['is_fullscreen', 'label'],
  ['is_minimized', 'label'],
  ['is_maximized', 'label'],
  ['is_focused', 'label'],
  ['is_decorated', 'label'],
  ['is_resizable', 'label'],
  ['is_maximizable', 'label'],
  ['is_minimizable', 'label'],
  ['is_closable', 'label'],
  ['is_visible', 'label'],
  ['is_enabled', 'label'],
  ['title', 'label'],
  ['current_monitor', 'label', monitorFrom],
  ['primary_monitor', 'label', monitorFrom],
  ['available_monitors', 'none', (list) => list.map(monitorFrom)],
  ['cursor_position', 'none', asPosition],
  ['theme', 'label'],
  ['is_always_on_top', 'label'],
  ['activity_name', 'label'],
  ['scene_identifier', 'label'],
  ['internal_toggle_maximize', 'label'],
  ['center', 'label'],
  ['close', 'label'],
  ['destroy', 'label'],
  ['hide', 'label'],
  ['maximize', 'label'],
  ['minimize', 'label'],
  ['request_user_attention', optionalValue],
  ['set_always_on_bottom', asIs],
  ['set_always_on_top', asIs],
  ['set_background_color', optionalValue],
  ['set_badge_count', optionalValue],
  ['set_badge_label', optionalValue],
  ['set_closable', asIs],
  ['set_content_protected', asIs],
  ['set_cursor_grab', asIs],
  ['set_cursor_icon', asIs],
  ['set_cursor_position', positionValue],
  ['set_cursor_visible', asIs],
  ['set_decorations', asIs],
  ['set_effects', asIs],
  ['set_enabled', asIs],
  ['set_focus', 'label'],
  ['set_focusable', asIs],
  ['set_fullscreen', asIs],
  ['set_icon', imageValue],
  ['set_ignore_cursor_events', asIs],
  ['set_max_size', sizeValue],
  ['set_maximizable', asIs],
  ['set_min_size', sizeValue],
  ['set_minimizable', asIs],
  ['set_overlay_icon', imageValue],
  ['set_position', positionValue],
  ['set_progress_bar', asIs],
  ['set_resizable', asIs],
  ['set_shadow', asIs],
  ['set_simple_fullscreen', asIs],
  ['set_size', sizeValue],
  ['set_size_constraints', asIs],
  ['set_skip_taskbar', asIs],
  ['set_theme', optionalValue],
  ['set_title', asIs],
  ['set_title_bar_style', asIs],
  ['set_visible_on_all_workspaces', asIs],
  ['show', 'label'],
  ['start_dragging', 'label'],
  ['start_resize_dragging', asIs],
  ['toggle_maximize', 'label'],
  ['unmaximize', 'label'],
  ['unminimize', 'label'],
]

function camelCase(command) {
  return command.replace(/_([a-z])/g, (_, letter) => letter.toUpperCase())
}

// Adds one method per row to `prototype`, for commands of `plugin`, unless it has one.
function addCommandMethods(prototype, plugin, rows, methodName = camelCase) {
  for (const [command, argumentsOf, convert] of rows) {
    const name = methodName(command)
    if (Object.prototype.hasOwnProperty.call(prototype, name)) continue
    const method = async function (value) {
      const args = argumentsOf === 'none' ? {} : { label: this.label }
      if (typeof argumentsOf === 'function') args.value = argumentsOf(value)
      const reply = await invoke(`plugin:${plugin}|${command}`, args)
      return convert ? convert(reply) : reply
    }
    Object.defineProperty(method, 'name', { value: name })
    Object.defineProperty(prototype, name, { value: method, writable: true, configurable: true })
  }
}

class Window {
  #events
  constructor(label, options = {}) {
    this.label = label
    // A web-view window hears and emits as one (WebviewWindow is declared further on).
    this.#events = new TargetedEvents({ kind: this instanceof WebviewWindow ? 'WebviewWindow' : 'Window', label })
    if (options !== EXISTING) {
      const rest = options ?? {}
      invoke('plugin:window|create', { options: { ...rest, label } })
        .then(() => this.emit('shell://created'))
        .catch((error) => this.emit('shell://error', error))
    }
  }
  static getByLabel(label) {
    return getAllWindows().then((windows) => windows.find((window) => window.label === label) ?? null)
  }
  static getCurrent() {
    return getCurrentWindow()
  }
  static getAll() {
    return getAllWindows()
  }
  listen(event, handler) {
    return this.#events.listen(event, handler)
  }
  once(event, handler) {
    return this.#events.once(event, handler)
  }
  emit(event, payload) {
    return this.#events.emit(event, payload)
  }
  emitTo(target, event, payload) {
    return this.#events.emitTo(target, event, payload)
  }
  // The monitor query at a point, as a method too (it concerns no one window).
  monitorFromPoint(x, y) {
    return monitorFromPoint(x, y)
  }
  clearEffects() {
    return invoke('plugin:window|set_effects', { label: this.label, value: null })
  }
  async onCloseRequested(handler) {
    return this.listen(SHELL_EVENT.WINDOW_CLOSE_REQUESTED, async (envelope) => {
      const request = new CloseRequestedEvent(envelope)
      await handler(request)
      if (!request.isPreventDefault()) await this.destroy()
    })
  }
  async onResized(handler) {
    return this.listen(SHELL_EVENT.WINDOW_RESIZED, (envelope) =>
      handler({ ...envelope, payload: asSize(envelope.payload) })
    )
  }
  async onMoved(handler) {
    return this.listen(SHELL_EVENT.WINDOW_MOVED, (envelope) =>
      handler({ ...envelope, payload: asPosition(envelope.payload) })
    )
  }
  async onFocusChanged(handler) {
    const stopFocus = await this.listen(SHELL_EVENT.WINDOW_FOCUS, (envelope) => handler({ ...envelope, payload: true }))
    const stopBlur = await this.listen(SHELL_EVENT.WINDOW_BLUR, (envelope) => handler({ ...envelope, payload: false }))
    return async () => {
      await stopFocus()
      await stopBlur()
    }
  }
  async onScaleChanged(handler) {
    return this.listen(SHELL_EVENT.WINDOW_SCALE_FACTOR_CHANGED, handler)
  }
  async onThemeChanged(handler) {
    return this.listen(SHELL_EVENT.WINDOW_THEME_CHANGED, handler)
  }
  async onDragDropEvent(handler) {
    const kinds = [
      [SHELL_EVENT.DRAG_ENTER, 'enter'],
      [SHELL_EVENT.DRAG_OVER, 'over'],
      [SHELL_EVENT.DRAG_DROP, 'drop'],
      [SHELL_EVENT.DRAG_LEAVE, 'leave'],
    ]
    const stops = []
    for (const [name, type] of kinds) {
      stops.push(await listen(name, (envelope) => handler({ ...envelope, payload: { type, ...(envelope.payload ?? {}) } }),
        { target: this.label }))
    }
    return async () => {
      for (const stop of stops) await stop()
    }
  }
}
addCommandMethods(Window.prototype, 'window', WINDOW_COMMANDS)

function getCurrentWindow() {
  return new Window(internals.metadata.currentWindow.label, EXISTING)
}

async function getAllWindows() {
  return asWindows(await invoke('plugin:window|get_all_windows'))
}

async function currentMonitor() {
  return monitorFrom(await invoke('plugin:window|current_monitor'))
}

async function primaryMonitor() {
  return monitorFrom(await invoke('plugin:window|primary_monitor'))
}

async function monitorFromPoint(x, y) {
  return monitorFrom(await invoke('plugin:window|monitor_from_point', { x, y }))
}

async function availableMonitors() {
  return (await invoke('plugin:window|available_monitors')).map(monitorFrom)
}

async function cursorPosition() {
  return asPosition(await invoke('plugin:window|cursor_position'))
}

const window_ = Object.freeze({
  Window,
  getCurrentWindow,
  getAllWindows,
  currentMonitor,
  primaryMonitor,
  monitorFromPoint,
  availableMonitors,
  cursorPosition,
  CloseRequestedEvent,
  Effect,
  EffectState,
  ProgressBarStatus,
  UserAttentionType,
  LogicalPosition,
  LogicalSize,
  PhysicalPosition,
  PhysicalSize,
  Position,
  Size,
})
