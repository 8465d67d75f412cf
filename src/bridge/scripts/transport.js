;(function () {
  // Already installed in this window: a second run would come after the page's code.
  if ('postMessage' in window.__SHELL_INTERNALS__) return

  // Constant for this process. It proves that a call comes from this transport, and it
  // must never reach the page's own code: every object that carries it has no prototype,
  // so no getter, setter or method the page may have planted is ever run on it, and
  // only functions taken before the page's scripts ran ever see it.
  const invokeKey = __TEMPLATE_invoke_key__
  const osName = __TEMPLATE_os_name__
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__

  const internals = window.__SHELL_INTERNALS__
  const pageFetch = window.fetch.bind(window)
  const HeadersClass = window.Headers
  const Uint8ArrayClass = window.Uint8Array
  const TypeErrorClass = window.TypeError
  const createObject = Object.create
  const isArray = Array.isArray
  const isView = ArrayBuffer.isView
  const arrayBufferByteLength = Object.getOwnPropertyDescriptor(ArrayBuffer.prototype, 'byteLength').get
  const apply = Reflect.apply
  const jsonStringify = JSON.stringify
  const sliceString = String.prototype.slice
  const ipcPostMessage = window.ipc.postMessage
  const warn = console.warn.bind(console)
  const typedArrayPrototype = Object.getPrototypeOf(Uint8ArrayClass.prototype)
  const typedArrayJoin = typedArrayPrototype.join
  const typedArrayName = Object.getOwnPropertyDescriptor(typedArrayPrototype, Symbol.toStringTag).get
  const indexOfString = String.prototype.indexOf

  function randomHex(byteCount) {
    const bytes = window.crypto.getRandomValues(new Uint8ArrayClass(byteCount))
    let hex = ''
    for (const byte of bytes) hex += (byte < 16 ? '0' : '') + byte.toString(16)
    return hex
  }

  // This document's id: 16 random bytes as hex, fixed before any page code runs. Calls
  // carry it, and the native side runs the replies and messages meant for this document
  // only while the web view still shows it, so a page that takes its place gets none.
  const documentId = randomHex(16)
  Object.defineProperty(window, '__SHELL_DOCUMENT__', { value: documentId })

  // The encoder's stand-in for a byte array's text (see processIpcMessage). Random and
  // never handed to page code, so no text of the page's own can contain it.
  const byteListMarker = `__SHELL_BYTES_${randomHex(16)}__`
  const quotedByteListMarker = jsonStringify(byteListMarker)

  // The JSON text of the array of numbers that a Uint8Array, or with `isBuffer` the bytes
  // of an ArrayBuffer, encode as. Undefined for anything else (an object that only has
  // such a prototype, a detached buffer), which the encoder then takes the long way as
  // before. The checks read internal slots only and run no page code.
  function byteListText(value, isBuffer) {
    try {
      let bytes
      if (!isBuffer && apply(typedArrayName, value, []) === 'Uint8Array') bytes = value
      else if (isBuffer && isArrayBuffer(value)) bytes = new Uint8ArrayClass(value)
      else return undefined
      return '[' + apply(typedArrayJoin, bytes, [',']) + ']'
    } catch {
      return undefined
    }
  }

  // `text` with its `count` markers replaced, in order, by `lists[0]`, `lists[1]`...;
  // undefined when the markers found are not exactly `count`.
  function spliceByteLists(text, lists, count) {
    let out = ''
    let from = 0
    for (let index = 0; index < count; index++) {
      const at = apply(indexOfString, text, [quotedByteListMarker, from])
      if (at < 0) return undefined
      out += apply(sliceString, text, [from, at]) + lists[index]
      from = at + quotedByteListMarker.length
    }
    if (apply(indexOfString, text, [quotedByteListMarker, from]) >= 0) return undefined
    return out + apply(sliceString, text, [from])
  }

  const processIpcMessage = __RAW_process_ipc_message_fn__

  let customProtocolIpcFailed = false

  function isArrayBuffer(value) {
    try {
      apply(arrayBufferByteLength, value, [])
      return true
    } catch {
      return false
    }
  }

  // The request body: text, or bytes as the engine can send them. The checks use the
  // values' internal types, which the page cannot disguise.
  function requestBody(data) {
    if (data === undefined || typeof data === 'string') return data
    if (isView(data) || isArrayBuffer(data)) return data
    // A plain array would be sent as its text ("1,2,3"); send its bytes instead.
    if (isArray(data)) return new Uint8ArrayClass(data)
    throw new TypeErrorClass('unsupported payload')
  }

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
      const body = requestBody(data)
      const headers = createObject(null)
      for (const [name, value] of new HeadersClass((options && options.headers) || {})) {
        headers[name] = value
      }
      headers['content-type'] = contentType
      headers['shell-callback'] = `${callback}`
      headers['shell-error'] = `${error}`
      headers['shell-invoke-key'] = invokeKey
      headers['shell-document'] = documentId
      const init = createObject(null)
      init.method = 'POST'
      init.body = body
      init.headers = headers

      pageFetch(internals.convertFileSrc(cmd, 'ipc'), init)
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
      // The encoder runs the page's own checks and methods on what it encodes, so it is
      // given the page's values only; the key is joined to their text afterwards.
      const values = createObject(null)
      values.options = { ...options, customProtocolIpcBlocked: customProtocolIpcFailed }
      values.payload = payload
      const encoded = processIpcMessage(values).data
      const text =
        '{"cmd":' + jsonStringify(cmd) +
        ',"callback":' + jsonStringify(callback) +
        ',"error":' + jsonStringify(error) +
        ',' + apply(sliceString, encoded, [1, -1]) +
        ',"__SHELL_INVOKE_KEY__":' + jsonStringify(invokeKey) +
        ',"__SHELL_DOCUMENT__":"' + documentId + '"}'
      ipcPostMessage(text)
    }
  }

  Object.defineProperty(internals, 'postMessage', { value: sendIpcMessage })
})()
