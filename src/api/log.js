// The log part of the global API. No log component exists in this program and nothing
// grants "plugin:log|log", so every call is refused; the functions are here so that pages
// written for them load. Attached to `__SHELL__` as `log` when `__SHELL__` is there.
var __SHELL_PLUGIN_LOG__ = (function () {
  'use strict'
  const internals = window.__SHELL_INTERNALS__
  const LOG_EVENT = 'log://log'
  const LogLevel = Object.freeze({ Trace: 1, Debug: 2, Info: 3, Warn: 4, Error: 5 })

  function logAt(level) {
    return async (message, options = {}) =>
      internals.invoke('plugin:log|log', {
        level,
        message,
        location: options.location ?? null,
        file: options.file ?? null,
        line: options.line ?? null,
        keyValues: options.keyValues ?? null,
      })
  }

  async function attachLogger(handler) {
    const eventId = await internals.invoke('plugin:event|listen', {
      event: LOG_EVENT,
      target: { kind: 'Any' },
      handler: internals.transformCallback((envelope) => handler(envelope.payload)),
    })
    return async () => {
      window.__SHELL_EVENT_PLUGIN_INTERNALS__.unregisterListener(LOG_EVENT, eventId)
      await internals.invoke('plugin:event|unlisten', { event: LOG_EVENT, eventId })
    }
  }

  async function attachConsole() {
    return attachLogger(({ level, message }) => {
      const write = { 1: console.log, 2: console.debug, 3: console.info, 4: console.warn, 5: console.error }[level]
      ;(write ?? console.log)(message)
    })
  }

  return Object.freeze({
    trace: logAt(LogLevel.Trace),
    debug: logAt(LogLevel.Debug),
    info: logAt(LogLevel.Info),
    warn: logAt(LogLevel.Warn),
    error: logAt(LogLevel.Error),
    attachLogger,
    attachConsole,
    LogLevel,
  })
})()
if ('__SHELL__' in window) {
  Object.defineProperty(window.__SHELL__, 'log', { value: __SHELL_PLUGIN_LOG__ })
}
