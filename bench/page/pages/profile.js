// Where a page call's time goes on the page's side: the whole round trip, the part of
// invoke that runs before it returns (callbacks, encoding, headers, handing the request
// or message to the engine), and, for 1 MiB, what the encoder's replacer and the reply's
// JSON.parse cost on their own. Real program only (`--only profile`).
;(() => {
  const small = new Uint8Array(16).map((_, index) => index)
  const large = new Uint8Array(1 << 20).map((_, index) => index & 255)
  const budgetMs = 1500

  function report(name, data) {
    return fetch('/report', { method: 'POST', headers: { 'Content-Type': 'text/plain' }, body: JSON.stringify({ name, data }) })
  }

  // Mean milliseconds of `work` (returning a promise or nothing) over the time budget.
  async function meanMs(work) {
    for (let warm = 0; warm < 2; warm++) await work()
    let runs = 0
    const start = performance.now()
    while (performance.now() - start < budgetMs || runs < 4) {
      await work()
      runs++
    }
    return (performance.now() - start) / runs
  }

  // The replacer as it was: called for every byte of a byte array.
  const everyByte = (_key, value) => {
    if (value instanceof Map) return Object.fromEntries(value.entries())
    if (value instanceof Uint8Array) return Array.from(value)
    if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value))
    if (typeof value === 'object' && value !== null && '__SHELL_TO_IPC_KEY__' in value) return value['__SHELL_TO_IPC_KEY__']()
    return value
  }

  window.profileCalls = async function (name) {
    const invoke = window.__SHELL_INTERNALS__.invoke
    const data = {}
    try {
      for (const [label, payload] of [['16 B', small], ['1 MiB', large]]) {
        let syncMs = 0
        let calls = 0
        data[`${label} round trip (ms)`] = await meanMs(() => {
          const before = performance.now()
          const reply = invoke('plugin:test|echo', payload)
          syncMs += performance.now() - before
          calls++
          return reply
        })
        data[`${label} invoke until it returns (ms)`] = syncMs / calls
      }
      const values = { options: { customProtocolIpcBlocked: true }, payload: large }
      data['1 MiB: JSON.stringify, replacer for every byte (ms)'] = await meanMs(() => { JSON.stringify(values, everyByte) })
      data['1 MiB: Uint8Array join (ms)'] = await meanMs(() => { large.join(',') })
      const replyText = JSON.stringify(Array.from(large))
      data['1 MiB: JSON.parse of the reply (ms)'] = await meanMs(() => { JSON.parse(replyText) })
      await report(name, data)
    } catch (error) {
      await report(name, { error: `${error}` })
    }
  }
})()
