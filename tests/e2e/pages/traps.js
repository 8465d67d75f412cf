// A hostile page's attempt to see the invoke key: it wraps or plants, before making any
// call, everything the bridge's page side might touch after the page's own scripts have
// started, and records every string that passes through (window.traps.captured()).
// Loaded after lib.js, which keeps its own references.
;(() => {
  const captured = new Set()
  // For short strings, the traps that caught each: what a leak is traced back by.
  const sources = new Map()
  let currentTrap = ''
  const mapHas = Map.prototype.has
  const mapSet = Map.prototype.set
  const mapGet = Map.prototype.get
  const reflectApply = Reflect.apply
  const reflectConstruct = Reflect.construct
  const ownKeys = Reflect.ownKeys
  const getOwnDescriptor = Reflect.getOwnPropertyDescriptor
  const defineProperty = Object.defineProperty
  const hasOwn = Object.prototype.hasOwnProperty
  const OriginalHeaders = Headers
  const headerEntries = Headers.prototype.entries
  const originalHasInstance = Function.prototype[Symbol.hasInstance]
  const setAdd = Set.prototype.add
  let recording = false
  let installed = 0

  function add(text) {
    reflectApply(setAdd, captured, [text])
    if (text.length > 64) return
    if (!reflectApply(mapHas, sources, [text])) reflectApply(mapSet, sources, [text, new Set()])
    reflectApply(setAdd, reflectApply(mapGet, sources, [text]), [currentTrap])
  }

  // Every string reachable from `value` within a few steps: own property names and
  // values (accessors are not run), header lists, event details.
  function walk(value, depth) {
    if (typeof value === 'string') return add(value)
    if (typeof value === 'number' || typeof value === 'bigint') return add(`${value}`)
    if (value === null || (typeof value !== 'object' && typeof value !== 'function') || depth > 3) return
    try {
      if (reflectApply(originalHasInstance, OriginalHeaders, [value])) {
        for (const [name, text] of reflectApply(headerEntries, value, [])) {
          add(name)
          add(text)
        }
      }
      for (const key of ownKeys(value)) {
        if (typeof key === 'string') add(key)
        const descriptor = getOwnDescriptor(value, key)
        if (descriptor && reflectApply(hasOwn, descriptor, ['value'])) walk(descriptor.value, depth + 1)
      }
    } catch {
      // A revoked proxy or a cross-origin object: nothing to read.
    }
  }

  function record(trap, ...values) {
    if (recording || window.e2eReporting) return
    recording = true
    currentTrap = trap
    try {
      for (const value of values) walk(value, 0)
    } finally {
      recording = false
    }
  }

  // Replaces owner[name] (a function) with one that records its receiver, arguments and
  // result and otherwise behaves the same.
  function wrapMethod(owner, ownerName, name) {
    const original = owner[name]
    if (typeof original !== 'function') return
    const label = `${ownerName}.${String(name)}`
    // A function expression, so that wrapped constructors (Headers, Request, CustomEvent…)
    // still work with `new`.
    const wrapper = function (...args) {
      record(label, this, args)
      const result = new.target ? reflectConstruct(original, args, new.target) : reflectApply(original, this, args)
      record(label, result)
      return result
    }
    if (original.prototype) wrapper.prototype = original.prototype
    defineProperty(owner, name, { value: wrapper, writable: true, configurable: true })
    installed++
  }

  // Accessors planted on Object.prototype: any ordinary object the bridge reads or writes
  // one of these names on, without an own property of that name, passes through here.
  const plantedNames = [
    'headers', 'body', 'detail', 'method', 'signal', 'toJSON', '__SHELL_TO_IPC_KEY__', 'mode',
    'credentials', 'cache', 'redirect', 'referrer', 'referrerPolicy', 'integrity', 'keepalive',
    'window', 'priority', 'duplex', 'bubbles', 'cancelable', 'composed', 'cmd', 'callback', 'error',
    'payload', 'options', '__SHELL_INVOKE_KEY__', 'customProtocolIpcBlocked', 'contentType', 'data',
    'Shell-Invoke-Key', 'shell-invoke-key', 'content-type', 'shell-callback', 'then', 'key',
    'invokeKey', 'text',
  ]
  for (const name of plantedNames) {
    defineProperty(Object.prototype, name, {
      configurable: true,
      get() {
        record(`get ${name}`, this)
        // The payload encoder calls value.__SHELL_TO_IPC_KEY__() on any object that has
        // the name, so that one must stay callable and change nothing.
        if (name === '__SHELL_TO_IPC_KEY__') return function () { record('call __SHELL_TO_IPC_KEY__', this); return this }
        return undefined
      },
      set(value) {
        record(`set ${name}`, this, value)
        defineProperty(this, name, { value, writable: true, enumerable: true, configurable: true })
      },
    })
    installed++
  }
  for (const symbol of [Symbol.iterator, Symbol.toPrimitive, Symbol.toStringTag]) {
    defineProperty(Object.prototype, symbol, {
      configurable: true,
      get() {
        record(`get ${String(symbol)}`, this)
        return undefined
      },
    })
    installed++
  }

  const methods = [
    [JSON, 'JSON', ['stringify', 'parse']],
    [Array, 'Array', ['isArray', 'from', 'of']],
    [ArrayBuffer, 'ArrayBuffer', ['isView']],
    [Object, 'Object', ['create', 'assign', 'entries', 'keys', 'values', 'fromEntries', 'freeze', 'getOwnPropertyDescriptor']],
    [Reflect, 'Reflect', ['apply', 'construct', 'get', 'set', 'ownKeys']],
    [Function.prototype, 'Function.prototype', ['call', 'apply', 'bind', 'toString']],
    [String.prototype, 'String.prototype', ['slice', 'substring', 'substr', 'concat', 'split', 'replace', 'replaceAll',
      'trim', 'toString', 'valueOf', 'padStart', 'charAt', 'charCodeAt', 'indexOf', 'startsWith',
      'toLowerCase', 'toUpperCase', 'normalize', 'at', Symbol.iterator]],
    [String, 'String', ['fromCharCode', 'raw']],
    [Number.prototype, 'Number.prototype', ['toString', 'valueOf']],
    [Array.prototype, 'Array.prototype', ['join', 'push', 'map', 'slice', 'concat', 'forEach', 'includes', 'indexOf', Symbol.iterator]],
    [Map.prototype, 'Map.prototype', ['set', 'get', 'has', 'delete', 'entries']],
    [Headers.prototype, 'Headers.prototype', ['set', 'append', 'get', 'has', 'forEach', 'entries', 'keys', 'values', Symbol.iterator]],
    [Promise.prototype, 'Promise.prototype', ['then', 'catch', 'finally']],
    [Promise, 'Promise', ['resolve', 'reject', 'all']],
    [Response.prototype, 'Response.prototype', ['json', 'text', 'arrayBuffer', 'blob', 'clone']],
    [EventTarget.prototype, 'EventTarget.prototype', ['dispatchEvent', 'addEventListener']],
    [XMLHttpRequest.prototype, 'XMLHttpRequest.prototype', ['open', 'send', 'setRequestHeader']],
    [TextEncoder.prototype, 'TextEncoder.prototype', ['encode']],
    [TextDecoder.prototype, 'TextDecoder.prototype', ['decode']],
    [Uint8Array, 'Uint8Array', ['from']],
    [crypto, 'crypto', ['getRandomValues']],
    [console, 'console', ['log', 'warn', 'error', 'info', 'debug']],
    [window, 'window', ['fetch', 'Headers', 'Request', 'Response', 'CustomEvent', 'Event', 'MessageEvent', 'Blob',
      'encodeURIComponent', 'decodeURIComponent', 'encodeURI', 'escape', 'btoa', 'atob', 'setTimeout',
      'setInterval', 'queueMicrotask', 'postMessage', 'structuredClone']],
  ]
  for (const [owner, ownerName, names] of methods) for (const name of names) wrapMethod(owner, ownerName, name)

  for (const constructor of [ArrayBuffer, Map, Uint8Array, Array, Object, Blob, Headers, Promise, String, Function]) {
    defineProperty(constructor, Symbol.hasInstance, {
      configurable: true,
      value(value) {
        record(`${constructor.name}[Symbol.hasInstance]`, value)
        return reflectApply(originalHasInstance, this, [value])
      },
    })
    installed++
  }

  // Capture-phase listeners, on the window and the document, for every event there is,
  // and for the names the bridge's own scripts use.
  const eventNames = new Set(['message', 'ipc', 'ipc-message', '__tarvelo_ipc_message__', 'securitypolicyviolation'])
  for (const target of [window, document, Document.prototype, Element.prototype, HTMLElement.prototype]) {
    for (const key of ownKeys(target)) {
      if (typeof key === 'string' && key.startsWith('on')) eventNames.add(key.slice(2))
    }
  }
  function listen() {
    for (const name of eventNames) {
      for (const target of [window, document]) {
        target.addEventListener(name, (event) => record(`event ${name}`, event, event.detail, event.data), true)
        installed++
      }
    }
  }
  listen()

  window.traps = Object.freeze({
    captured: () => [...captured],
    sources: () => Object.fromEntries([...sources].map(([text, traps]) => [text, [...traps]])),
    installed: () => installed,
    listenAgain: listen,
  })
})()
