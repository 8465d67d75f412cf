function processIpcMessage(message, everyByteByReplacer = false) {
  if (
    message instanceof ArrayBuffer ||
    ArrayBuffer.isView(message) ||
    Array.isArray(message)
  ) {
    return { contentType: 'application/octet-stream', data: message }
  }
  // An array of numbers returned for a byte array would have the replacer called again
  // for every byte. So, unless told otherwise, a byte array's text is written at once
  // (`byteListText` gives the text of its array of numbers) and the replacer returns a
  // secret marker in its place, swapped for that text afterwards (`spliceByteLists`).
  const byteLists = createObject(null)
  let byteListCount = 0
  function byteList(value, isBuffer, asNumbers) {
    const text = everyByteByReplacer ? undefined : byteListText(value, isBuffer)
    if (text === undefined) return asNumbers()
    byteLists[byteListCount++] = text
    return byteListMarker
  }
  // `jsonStringify` is JSON.stringify as it was when the page started (see transport.js).
  const data = jsonStringify(message, (_key, value) => {
    if (value instanceof Map) {
      return Object.fromEntries(value.entries())
    }
    if (value instanceof Uint8Array) {
      return byteList(value, false, () => Array.from(value))
    }
    if (value instanceof ArrayBuffer) {
      return byteList(value, true, () => Array.from(new Uint8Array(value)))
    }
    if (
      typeof value === 'object' &&
      value !== null &&
      '__SHELL_TO_IPC_KEY__' in value
    ) {
      return value['__SHELL_TO_IPC_KEY__']()
    }
    return value
  })
  if (byteListCount === 0) return { contentType: 'application/json', data }
  const spliced = spliceByteLists(data, byteLists, byteListCount)
  // Only a page that knew the marker could have put it into a text of its own.
  return spliced === undefined
    ? processIpcMessage(message, true)
    : { contentType: 'application/json', data: spliced }
}
