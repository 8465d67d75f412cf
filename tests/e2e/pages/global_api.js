// The global API object in the real engine, at the production origin: calls through it,
// events, the close request, refusals, testing aids, frames, and a description of every
// namespace and class for the harness to hold against the typed declarations.
;(async () => {
  const shell = window.__SHELL__
  const results = {}
  results.version = await e2e.settle(shell.app.getVersion(), 5000)
  results.isShell = shell.core.isShell()
  // Synchronous: a native call would give a promise.
  results.sep = shell.path.sep()
  results.delimiter = shell.path.delimiter()

  // listen, emit, unsubscribe, emit again: only the first emission is heard.
  const heard = []
  const stop = await shell.event.listen('e2e:api', (event) => heard.push([event.event, event.payload]))
  await shell.event.emit('e2e:api', 1)
  await stop()
  await shell.event.emit('e2e:api', 2)
  results.heard = heard

  results.log = await e2e.settle(shell.log.info('hello'), 5000)
  results.tray = await e2e.settle(shell.tray.TrayIcon.new({ tooltip: 'x' }), 5000)
  try {
    shell.mocks.mockIPC(() => null)
    results.mockIPC = 'no error'
  } catch (error) {
    results.mockIPC = error.constructor.name
  }
  results.frame = await new Promise((resolve) => {
    const frame = document.getElementById('frame')
    const read = () =>
      resolve({
        shell: typeof frame.contentWindow.__SHELL__,
        internals: typeof frame.contentWindow.__SHELL_INTERNALS__,
        iife: typeof frame.contentWindow.__SHELL_IIFE__,
      })
    const inner = frame.contentDocument
    if (inner && inner.URL === 'about:srcdoc' && inner.readyState === 'complete') read()
    else frame.addEventListener('load', read)
  })
  results.description = describeApi(shell)

  // Assigning to the global works; put it back for what follows.
  window.__SHELL__ = 'replaced'
  results.assigned = window.__SHELL__
  window.__SHELL__ = shell

  await shell.window.getCurrentWindow().onCloseRequested((event) => {
    e2e.report('api-close-requested', { event: event.event, prevented: event.isPreventDefault() })
  })
  e2e.report('api-ready', results)
})().catch((error) => e2e.report('page-error', String(error)))

// Every namespace's members; for each class its static and instance members, read from an
// instance made without a call to the native side.
function describeApi(shell) {
  const s = shell
  const samples = {
    'core.Channel': () => new s.core.Channel(),
    'core.Resource': () => new s.core.Resource(0),
    'core.PluginListener': () => new s.core.PluginListener('app', 'x', 0),
    'image.Image': () => new s.image.Image(0),
    'menu.Menu': () => new s.menu.Menu(0, 'x'),
    'menu.Submenu': () => new s.menu.Submenu(0, 'x'),
    'menu.MenuItem': () => new s.menu.MenuItem(0, 'x'),
    'menu.IconMenuItem': () => new s.menu.IconMenuItem(0, 'x'),
    'menu.CheckMenuItem': () => new s.menu.CheckMenuItem(0, 'x'),
    'menu.PredefinedMenuItem': () => new s.menu.PredefinedMenuItem(0, 'x'),
    'tray.TrayIcon': () => new s.tray.TrayIcon(0, 'x'),
    'webview.Webview': () => s.webview.getCurrentWebview(),
    'webviewWindow.WebviewWindow': () => s.webviewWindow.getCurrentWebviewWindow(),
    'window.Window': () => s.window.getCurrentWindow(),
    'window.CloseRequestedEvent': () => new s.window.CloseRequestedEvent({ event: 'x', id: 0 }),
  }
  for (const name of ['LogicalPosition', 'PhysicalPosition', 'LogicalSize', 'PhysicalSize']) {
    samples[`dpi.${name}`] = () => new s.dpi[name](1, 2)
    samples[`window.${name}`] = samples[`dpi.${name}`]
  }
  for (const [name, inner] of [['Position', 'LogicalPosition'], ['Size', 'LogicalSize']]) {
    samples[`dpi.${name}`] = () => new s.dpi[name](new s.dpi[inner](1, 2))
    samples[`window.${name}`] = samples[`dpi.${name}`]
  }

  const isClass = (value) => typeof value === 'function' && /^class\b/.test(Function.prototype.toString.call(value))
  const statics = (constructor) => {
    const names = new Set()
    for (let c = constructor; c && c !== Function.prototype; c = Object.getPrototypeOf(c)) {
      for (const name of Object.getOwnPropertyNames(c)) names.add(name)
    }
    for (const name of ['length', 'name', 'prototype']) names.delete(name)
    return [...names]
  }
  const instance = (object) => {
    const names = new Set(Object.getOwnPropertyNames(object))
    for (let p = Object.getPrototypeOf(object); p && p !== Object.prototype; p = Object.getPrototypeOf(p)) {
      for (const name of Object.getOwnPropertyNames(p)) names.add(name)
    }
    names.delete('constructor')
    return [...names]
  }

  const description = { top: Object.getOwnPropertyNames(shell), namespaces: {}, classes: {} }
  for (const namespace of Object.getOwnPropertyNames(shell)) {
    const value = shell[namespace]
    description.namespaces[namespace] = Object.getOwnPropertyNames(value)
    for (const member of Object.getOwnPropertyNames(value)) {
      if (!isClass(value[member])) continue
      const key = `${namespace}.${member}`
      const sample = samples[key]
      description.classes[key] = { statics: statics(value[member]), instance: sample ? instance(sample()) : null }
    }
  }
  return description
}
