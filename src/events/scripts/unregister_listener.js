(event, eventId) => (function () {
  const listeners = (window['__internal_unstable_listeners_object_id__'] || {})[event]
  if (listeners) {
    window.__SHELL_INTERNALS__.unregisterCallback(listeners[eventId].handlerId)
  }
})()
