// Events in the real engine, through the bridge's own members only: a page listens, emits
// and hears itself; a listener removed after its first event hears no more; the window's
// own events reach listeners with their payloads; drag regions call what they should.
;(async () => {
  const internals = window.__SHELL_INTERNALS__
  const invoke = internals.invoke

  // As the page API does it: the handler becomes a callback id, the target an object.
  async function listen(event, handler, target = { kind: 'Any' }) {
    const id = await invoke('plugin:event|listen', { event, target, handler: internals.transformCallback(handler) })
    return async () => {
      window.__SHELL_EVENT_PLUGIN_INTERNALS__.unregisterListener(event, id)
      await invoke('plugin:event|unlisten', { event, eventId: id })
    }
  }

  const heard = []
  await listen('e2e:ping', (envelope) => heard.push(envelope))
  let onceCount = 0
  const stopOnce = await listen('e2e:once', (envelope) => {
    onceCount += 1
    stopOnce()
  })
  await invoke('plugin:event|emit', { event: 'e2e:ping', payload: { n: 1 } })
  await invoke('plugin:event|emit_to', { target: { kind: 'App' }, event: 'e2e:ping' })
  await invoke('plugin:event|emit', { event: 'e2e:once', payload: 1 })
  await invoke('plugin:event|emit', { event: 'e2e:once', payload: 2 })
  // Deliveries are evaluated before the emission's reply, so everything has arrived.
  await invoke('plugin:event|emit', { event: 'e2e:once', payload: 3 })
  e2e.report('events-self', { heard, onceCount })

  // The window's own events, for the harness to provoke.
  const main = { kind: 'Window', label: 'main' }
  // Window events reach Window listeners, not AnyLabel ones.
  await listen('shell://resize', (envelope) => e2e.report('resize-any-label', envelope.payload), {
    kind: 'AnyLabel',
    label: 'main',
  })
  await listen('shell://resize', (envelope) => e2e.report('resize', envelope.payload), main)
  await listen('shell://move', (envelope) => e2e.report('move', envelope.payload), main)
  await listen('shell://close-requested', (envelope) => e2e.report('close-requested', envelope), main)

  // The page's own view of its size, to compare with the resize events.
  addEventListener('resize', () =>
    e2e.report('page-size', { width: innerWidth * devicePixelRatio, height: innerHeight * devicePixelRatio })
  )
  // A press inside a drag region on a button reaches the button untouched.
  document.getElementById('inside').addEventListener('mousedown', (event) =>
    e2e.report('button-press', { detail: event.detail, defaultPrevented: event.defaultPrevented })
  )
  e2e.report('events-ready', {
    bar: document.getElementById('bar').getBoundingClientRect().toJSON(),
    button: document.getElementById('inside').getBoundingClientRect().toJSON(),
    devicePixelRatio: window.devicePixelRatio,
    innerHeight: window.innerHeight,
    printIsOurs: window.print.toString().includes('plugin:webview|print'),
    print: await e2e.settle(window.print(), 5000),
    path: internals.plugins.path,
  })
})().catch((error) => e2e.report('page-error', String(error)))
