;(function () {
  // The page talks to the native side directly; no isolation frame sits in between.
  const isolationOrigin = __TEMPLATE_isolation_origin__
  const internals = window.__SHELL_INTERNALS__

  Object.defineProperty(internals, 'ipc', {
    value: Object.freeze(function ipc(message) {
      internals.postMessage(message)
    })
  })
})()
