// Lets the page forget a listener's handler before it asks the native side to drop the
// listener; the entry itself stays, so an event already on its way finds no handler.
Object.defineProperty(window, '__SHELL_EVENT_PLUGIN_INTERNALS__', {
  value: {
    unregisterListener: __RAW_unregister_listener_function__
  }
})
