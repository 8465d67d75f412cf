// `webviewWindow`: a window holding one web view of the same label. It has every method of
// `Window` and, where the names do not clash, of `Webview`; on a clash (close, show, hide,
// setSize, setPosition, setFocus) the window's method wins, since that is what acting on
// such a window means.
class WebviewWindow extends Window {
  constructor(label, options = {}) {
    super(label, EXISTING)
    this.window = this
    if (options !== EXISTING) {
      const rest = options ?? {}
      invoke('plugin:webview|create_webview_window', { options: { ...rest, label } })
        .then(() => this.emit('shell://created'))
        .catch((error) => this.emit('shell://error', error))
    }
  }
  static getByLabel(label) {
    return getAllWebviewWindows().then((windows) => windows.find((window) => window.label === label) ?? null)
  }
  static getCurrent() {
    return getCurrentWebviewWindow()
  }
  static getAll() {
    return getAllWebviewWindows()
  }
  async setBackgroundColor(color) {
    await invoke('plugin:window|set_background_color', { label: this.label, value: color ?? null })
    await invoke('plugin:webview|set_webview_background_color', { label: this.label, value: color ?? null })
  }
}
for (const name of Object.getOwnPropertyNames(Webview.prototype)) {
  if (name === 'constructor' || name in WebviewWindow.prototype) continue
  Object.defineProperty(
    WebviewWindow.prototype,
    name,
    Object.getOwnPropertyDescriptor(Webview.prototype, name)
  )
}

function getCurrentWebviewWindow() {
  return new WebviewWindow(internals.metadata.currentWebview.label, EXISTING)
}

async function getAllWebviewWindows() {
  const labels = await invoke('plugin:window|get_all_windows')
  return labels.map((label) => new WebviewWindow(label, EXISTING))
}

const webviewWindow = Object.freeze({ WebviewWindow, getCurrentWebviewWindow, getAllWebviewWindows })
