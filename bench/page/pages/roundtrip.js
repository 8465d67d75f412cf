// Page-initiated round trips per second, for the real program's invoke (over whichever
// transport this page ends up on) and for the bare floor program's two channels.
;(() => {
  const small = new Uint8Array(16).map((_, index) => index)
  const large = new Uint8Array(1 << 20).map((_, index) => index & 255)
  const cases = [
    ['16 B sequential', small, 1],
    ['16 B, 16 in flight', small, 16],
    ['1 MiB sequential', large, 1],
    ['1 MiB, 16 in flight', large, 16],
  ]
  const budgetMs = 1500
  const minimumCalls = 4

  function byteLength(value) {
    if (value instanceof ArrayBuffer) return value.byteLength
    if (Array.isArray(value)) return value.length
    return -1
  }

  async function measure(call, payload, inFlight) {
    for (let warm = 0; warm < 2; warm++) await call(payload)
    let done = 0
    const start = performance.now()
    async function lane() {
      while (performance.now() - start < budgetMs || done < minimumCalls) {
        await call(payload)
        done++
      }
    }
    await Promise.all(Array.from({ length: inFlight }, lane))
    return done / ((performance.now() - start) / 1000)
  }

  async function runCases(call) {
    const results = {}
    for (const [name, payload, inFlight] of cases) {
      const echoed = byteLength(await call(payload))
      if (echoed !== payload.length) throw new Error(`${name}: echoed ${echoed} bytes instead of ${payload.length}`)
      results[name] = await measure(call, payload, inFlight)
    }
    return results
  }

  function report(name, data) {
    return fetch('/report', {
      method: 'POST',
      headers: { 'Content-Type': 'text/plain' },
      body: JSON.stringify({ name, data }),
    })
  }

  // The real program: every call through invoke and the echo command.
  window.benchTarvelo = async function (name) {
    const invoke = window.__SHELL_INTERNALS__.invoke
    try {
      await report(name, await runCases((payload) => invoke('plugin:test|echo', payload)))
    } catch (error) {
      await report(name, { error: `${error}` })
    }
  }

  // The floor: a fetch straight to the scheme, and a message straight to the handler
  // whose answer is a script calling window.__bareReply.
  window.benchBare = async function () {
    const pending = new Map()
    let nextId = 1
    window.__bareReply = (message) => {
      pending.get(message.id)(message.payload)
      pending.delete(message.id)
    }
    const byFetch = (payload) =>
      fetch('ipc://localhost/echo', { method: 'POST', body: payload }).then((response) => response.arrayBuffer())
    const byMessage = (payload) =>
      new Promise((resolve) => {
        const id = nextId++
        pending.set(id, resolve)
        window.webkit.messageHandlers.ipc.postMessage(JSON.stringify({ id, payload: Array.from(payload) }))
      })
    try {
      await report('roundtrip-bare', { fetch: await runCases(byFetch), message: await runCases(byMessage) })
    } catch (error) {
      await report('roundtrip-bare', { error: `${error}` })
    }
    window.webkit.messageHandlers.ipc.postMessage('exit')
  }
})()
