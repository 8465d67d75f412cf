// Shared by the fixture pages: reporting to the test harness, and settling promises with a
// deadline. Loaded before a page does anything hostile, so it keeps its own references to
// the built-ins it uses and is not fooled by what the page replaces later.
;(() => {
  const originalFetch = window.fetch.bind(window)
  const stringify = JSON.stringify
  const createObject = Object.create
  const isArray = Array.isArray
  const arrayFrom = Array.from
  const Uint8ArrayClass = Uint8Array
  const PromiseClass = Promise
  const setTimer = setTimeout
  const byteLength = Object.getOwnPropertyDescriptor(ArrayBuffer.prototype, 'byteLength').get
  const apply = Reflect.apply

  // Where reports go: the page's own server when it is one of the test servers, else the
  // production one (pages of the local origin, shell://localhost).
  const reportUrl =
    location.protocol === 'https:' && location.hostname === '127.0.0.1'
      ? `${location.origin}/report`
      : 'https://127.0.0.1:8443/report'

  function isArrayBuffer(value) {
    try {
      apply(byteLength, value, [])
      return true
    } catch {
      return false
    }
  }

  // A value as JSON that keeps apart what JSON would merge: an ArrayBuffer, a typed array
  // and an array of the same bytes.
  function describe(value) {
    if (value === undefined) return { type: 'undefined' }
    if (isArrayBuffer(value)) return { type: 'ArrayBuffer', bytes: arrayFrom(new Uint8ArrayClass(value)) }
    if (value instanceof Uint8ArrayClass) return { type: 'Uint8Array', bytes: arrayFrom(value) }
    if (isArray(value)) return { type: 'Array', items: value }
    if (value instanceof Error) return { type: 'Error', message: `${value.name}: ${value.message}` }
    return { type: typeof value, value }
  }

  // Settles to {state: 'resolved' | 'rejected' | 'pending', value} within `ms`.
  function settle(promise, ms) {
    return new PromiseClass((resolve) => {
      let done = false
      setTimer(() => {
        if (!done) resolve({ state: 'pending' })
        done = true
      }, ms)
      PromiseClass.resolve(promise).then(
        (value) => {
          if (!done) resolve({ state: 'resolved', value: describe(value) })
          done = true
        },
        (error) => {
          if (!done) resolve({ state: 'rejected', value: describe(error) })
          done = true
        }
      )
    })
  }

  function report(name, data) {
    const init = createObject(null)
    init.method = 'POST'
    init.body = stringify({ name, data })
    init.headers = createObject(null)
    init.headers['content-type'] = 'text/plain'
    return originalFetch(reportUrl, init).catch(() => {})
  }

  window.addEventListener('error', (event) => report('page-error', `${event.message} (${event.filename}:${event.lineno})`))
  window.addEventListener('unhandledrejection', (event) => report('page-error', `unhandled rejection: ${event.reason}`))
  window.e2e = Object.freeze({ report, settle, describe })
})()
