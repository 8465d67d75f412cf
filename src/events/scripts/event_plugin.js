// Lets the page forget a listener's handler before it asks the native side to drop the
// listener; the entry itself stays, so an event already on its way finds no handler.
// Defined once: document.open() runs the start-up scripts again in the same window.
if (!('__SHELL_EVENT_PLUGIN_INTERNALS__' in window)) {
  Object.defineProperty(window, '__SHELL_EVENT_PLUGIN_INTERNALS__', {
    value: {
      unregisterListener: __RAW_unregister_listener_function__
    }
  })
}
