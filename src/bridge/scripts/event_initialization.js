// The dispatch function: delivery scripts hand it an event and the ids of the listeners
// it is for. One envelope serves every handler of a delivery; its id is set before each.
Object.defineProperty(window, '__internal_unstable_listeners_function_id__', {
  value: function (eventData, ids) {
    const listeners =
      (window['__internal_unstable_listeners_object_id__'] &&
        window['__internal_unstable_listeners_object_id__'][eventData.event]) ||
      []
    for (const id of ids) {
      const listener = listeners[id]
      if (listener) {
        eventData.id = id
        window.__SHELL_INTERNALS__.runCallback(listener.handlerId, eventData)
      }
    }
  }
});
