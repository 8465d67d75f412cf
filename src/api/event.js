// `event`: listening to and emitting events.
const SHELL_EVENT = Object.freeze({
  WINDOW_RESIZED: 'shell://resize',
  WINDOW_MOVED: 'shell://move',
  WINDOW_CLOSE_REQUESTED: 'shell://close-requested',
  WINDOW_DESTROYED: 'shell://destroyed',
  WINDOW_FOCUS: 'shell://focus',
  WINDOW_BLUR: 'shell://blur',
  WINDOW_SCALE_FACTOR_CHANGED: 'shell://scale-change',
  WINDOW_THEME_CHANGED: 'shell://theme-changed',
  WINDOW_CREATED: 'shell://window-created',
  WINDOW_SUSPENDED: 'shell://suspended',
  WINDOW_RESUMED: 'shell://resumed',
  WEBVIEW_CREATED: 'shell://webview-created',
  DRAG_ENTER: 'shell://drag-enter',
  DRAG_OVER: 'shell://drag-over',
  DRAG_DROP: 'shell://drag-drop',
  DRAG_LEAVE: 'shell://drag-leave',
})

function eventTarget(target) {
  if (typeof target === 'string') return { kind: 'AnyLabel', label: target }
  return target ?? { kind: 'Any' }
}

async function unlisten(event, eventId) {
  window.__SHELL_EVENT_PLUGIN_INTERNALS__.unregisterListener(event, eventId)
  await invoke('plugin:event|unlisten', { event, eventId })
}

async function listen(event, handler, options) {
  const target = eventTarget(options?.target)
  const eventId = await invoke('plugin:event|listen', {
    event,
    target,
    handler: internals.transformCallback(handler),
  })
  return async () => unlisten(event, eventId)
}

async function once(event, handler, options) {
  return listen(
    event,
    (envelope) => {
      unlisten(event, envelope.id)
      handler(envelope)
    },
    options
  )
}

async function emit(event, payload) {
  await invoke('plugin:event|emit', { event, payload })
}

async function emitTo(target, event, payload) {
  await invoke('plugin:event|emit_to', { target: eventTarget(target), event, payload })
}

const event = Object.freeze({
  listen,
  once,
  emit,
  emitTo,
  get ShellEvent() {
    return SHELL_EVENT
  },
})

// Listening and emitting for one window or web view, under its own target. The two names
// of its own life ("created", "error") never leave the page: they are recorded here and
// dispatched locally with id -1.
const LOCAL_EVENTS = ['shell://created', 'shell://error']

class TargetedEvents {
  #target
  #local = Object.create(null)
  constructor(target) {
    this.#target = target
  }
  #listenLocally(name, handler) {
    const handlers = (this.#local[name] ??= [])
    handlers.push(handler)
    return async () => {
      const index = handlers.indexOf(handler)
      if (index >= 0) handlers.splice(index, 1)
    }
  }
  #emitLocally(name, payload) {
    for (const handler of [...(this.#local[name] ?? [])]) handler({ event: name, id: -1, payload })
  }
  async listen(name, handler) {
    if (LOCAL_EVENTS.includes(name)) return this.#listenLocally(name, handler)
    return listen(name, handler, { target: this.#target })
  }
  async once(name, handler) {
    if (LOCAL_EVENTS.includes(name)) {
      const stop = this.#listenLocally(name, (envelope) => {
        stop()
        handler(envelope)
      })
      return stop
    }
    return once(name, handler, { target: this.#target })
  }
  async emit(name, payload) {
    if (LOCAL_EVENTS.includes(name)) return this.#emitLocally(name, payload)
    return emitTo(this.#target, name, payload)
  }
  async emitTo(target, name, payload) {
    if (LOCAL_EVENTS.includes(name)) return this.#emitLocally(name, payload)
    return emitTo(target, name, payload)
  }
}
