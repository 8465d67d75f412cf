// `webview`: the web views inside windows. Their commands carry "webview" in the name,
// which the method names leave out (position → webview_position, setSize →
// set_webview_size, ...); the rest follow the naming rule.
const WEBVIEW_COMMANDS = [
  ['get_all_webviews', 'none', (list) => list.map(webviewFrom)],
  ['webview_position', 'label', asPosition],
  ['webview_size', 'label', asSize],
  ['internal_toggle_devtools', 'label'],
  ['clear_all_browsing_data', 'label'],
  ['print', 'label'],
  ['set_webview_auto_resize', asIs],
  ['set_webview_background_color', optionalValue],
  ['set_webview_focus', 'label'],
  ['set_webview_position', positionValue],
  ['set_webview_size', sizeValue],
  ['set_webview_zoom', asIs],
  ['webview_close', 'label'],
  ['webview_hide', 'label'],
  ['webview_show', 'label'],
]

// position ← webview_position, setSize ← set_webview_size, ...
function webviewMethodName(command) {
  return camelCase(command.replace(/^webview_/, '').replace(/_webview_/, '_'))
}

function webviewFrom(reference) {
  return new Webview(new Window(reference.windowLabel, EXISTING), reference.label, EXISTING)
}

class Webview {
  #events
  constructor(window, label, options = {}) {
    this.window = window
    this.label = label
    this.#events = new TargetedEvents({ kind: 'Webview', label })
    if (options !== EXISTING) {
      const rest = options ?? {}
      invoke('plugin:webview|create_webview', { windowLabel: window.label, options: { ...rest, label } })
        .then(() => this.emit('shell://created'))
        .catch((error) => this.emit('shell://error', error))
    }
  }
  static getByLabel(label) {
    return getAllWebviews().then((webviews) => webviews.find((webview) => webview.label === label) ?? null)
  }
  static getCurrent() {
    return getCurrentWebview()
  }
  static getAll() {
    return getAllWebviews()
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
  async reparent(window) {
    return invoke('plugin:webview|reparent', {
      label: this.label,
      window: typeof window === 'string' ? window : window.label,
    })
  }
  async onDragDropEvent(handler) {
    return Window.prototype.onDragDropEvent.call(this, handler)
  }
}
addCommandMethods(Webview.prototype, 'webview', WEBVIEW_COMMANDS, webviewMethodName)

function getCurrentWebview() {
  const metadata = internals.metadata
  return new Webview(new Window(metadata.currentWindow.label, EXISTING), metadata.currentWebview.label, EXISTING)
}

async function getAllWebviews() {
  return (await invoke('plugin:webview|get_all_webviews')).map(webviewFrom)
}

const webview = Object.freeze({ Webview, getCurrentWebview, getAllWebviews })
