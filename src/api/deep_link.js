// The deep-link part of the global API: the current sign-in URLs and the event that brings
// new ones. Attached to `__SHELL__` as `deepLink` when `__SHELL__` is there.
var __SHELL_PLUGIN_DEEP_LINK__ = (function () {
  'use strict'
  const internals = window.__SHELL_INTERNALS__
  const NEW_URL = 'deep-link://new-url'

  async function onOpenUrl(handler) {
    const eventId = await internals.invoke('plugin:event|listen', {
      event: NEW_URL,
      target: { kind: 'Any' },
      handler: internals.transformCallback((envelope) => handler(envelope.payload)),
    })
    return async () => {
      window.__SHELL_EVENT_PLUGIN_INTERNALS__.unregisterListener(NEW_URL, eventId)
      await internals.invoke('plugin:event|unlisten', { event: NEW_URL, eventId })
    }
  }

  return Object.freeze({
    getCurrent: async () => internals.invoke('plugin:deep-link|get_current'),
    onOpenUrl,
    register: async (protocol) => internals.invoke('plugin:deep-link|register', { protocol }),
    unregister: async (protocol) => internals.invoke('plugin:deep-link|unregister', { protocol }),
    isRegistered: async (protocol) => internals.invoke('plugin:deep-link|is_registered', { protocol }),
  })
})()
if ('__SHELL__' in window) {
  Object.defineProperty(window.__SHELL__, 'deepLink', { value: __SHELL_PLUGIN_DEEP_LINK__ })
}
