;(function () {
  // Constant for this process; never stored on any object the page can reach.
  const invokeKey = __TEMPLATE_invoke_key__
  const osName = __TEMPLATE_os_name__
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__
  const processIpcMessage = __RAW_process_ipc_message_fn__

  // References taken before the page's own scripts run: the page may replace the globals.
  const internals = window.__SHELL_INTERNALS__
  const pageFetch = window.fetch.bind(window)
  const HeadersClass = window.Headers
  const ipcPostMessage = window.ipc.postMessage
  const warn = console.warn.bind(console)

  let customProtocolIpcFailed = false

  function readResponse(response, callback, error) {
    const callbackId =
      response.headers.get('Shell-Response') === 'ok' ? callback : error
    const contentType = (response.headers.get('Content-Type') || '').split(',')[0]
    switch (contentType) {
      case 'application/json':
        return response.json().then((value) => [callbackId, value])
      case 'text/plain':
        return response.text().then((value) => [callbackId, value])
      default:
        return response.arrayBuffer().then((value) => [callbackId, value])
    }
  }

  function sendIpcMessage(message) {
    const { cmd, callback, error, payload, options } = message

    if (!customProtocolIpcFailed) {
      const { contentType, data } = processIpcMessage(payload)
      const headers = new HeadersClass((options && options.headers) || {})
      headers.set('Content-Type', contentType)
      headers.set('Shell-Callback', callback)
      headers.set('Shell-Error', error)
      headers.set('Shell-Invoke-Key', invokeKey)
      // A plain array would be sent as its text ("1,2,3"); send its bytes instead.
      const body = Array.isArray(data) ? new Uint8Array(data) : data

      pageFetch(internals.convertFileSrc(cmd, 'ipc'), {
        method: 'POST',
        body,
        headers
      })
        .then((response) => readResponse(response, callback, error))
        .then(
          ([callbackId, value]) => {
            internals.runCallback(callbackId, value)
          },
          (e) => {
            warn(
              'IPC custom protocol failed, Shell will now use the postMessage interface instead',
              e
            )
            customProtocolIpcFailed = true
            sendIpcMessage(message)
          }
        )
    } else {
      const { data } = processIpcMessage({
        cmd,
        callback,
        error,
        options: {
          ...options,
          customProtocolIpcBlocked: customProtocolIpcFailed
        },
        payload,
        __SHELL_INVOKE_KEY__: invokeKey
      })
      ipcPostMessage(data)
    }
  }

  Object.defineProperty(internals, 'postMessage', { value: sendIpcMessage })
})()
