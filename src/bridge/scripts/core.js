;(function () {
  const osName = __TEMPLATE_os_name__
  const protocolScheme = __TEMPLATE_protocol_scheme__
  const internals = window.__SHELL_INTERNALS__
  const callbacks = new Map()
  const randomValues = window.crypto.getRandomValues.bind(window.crypto)

  function convertFileSrc(filePath, protocol = 'asset') {
    const path = encodeURIComponent(filePath)
    return osName === 'windows' || osName === 'android'
      ? `${protocolScheme}://${protocol}.localhost/${path}`
      : `${protocol}://localhost/${path}`
  }

  function transformCallback(callback, once = false) {
    let id
    do {
      id = randomValues(new Uint32Array(1))[0]
    } while (callbacks.has(id))
    callbacks.set(
      id,
      once
        ? (data) => {
            callbacks.delete(id)
            return callback && callback(data)
          }
        : callback
    )
    return id
  }

  function unregisterCallback(id) {
    callbacks.delete(id)
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id)
    if (callback) {
      callback(data)
    } else {
      console.warn(
        `[SHELL] Couldn't find callback id ${id}. This can happen when the application is reloaded while the native side is still running an asynchronous operation.`
      )
    }
  }

  const pending = []
  let pollTimer = null

  function flushWhenRouterExists() {
    if (!internals.ipc) return
    clearInterval(pollTimer)
    pollTimer = null
    for (const action of pending.splice(0)) action()
  }

  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = transformCallback((result) => {
        resolve(result)
        callbacks.delete(error)
      }, true)
      const error = transformCallback((failure) => {
        reject(failure)
        callbacks.delete(callback)
      }, true)

      const action = () => internals.ipc({ cmd, callback, error, payload, options })
      if (internals.ipc) {
        action()
      } else {
        pending.push(action)
        if (pollTimer === null) pollTimer = setInterval(flushWhenRouterExists, 50)
      }
    })
  }

  for (const [name, value] of Object.entries({
    convertFileSrc,
    transformCallback,
    unregisterCallback,
    runCallback,
    callbacks,
    invoke
  })) {
    Object.defineProperty(internals, name, { value })
  }
})()
