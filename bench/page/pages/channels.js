// Reply-channel messages per second: the real program's test command streaming messages
// through a channel to the page's Channel, against the floor program evaluating the same
// scripts (and answering the same fetches) with nothing in between.
;(() => {
  const MiB = 1 << 20
  // [name, kind, size in bytes, messages per burst]
  const cases = [
    ['32 B JSON', 'json', 32, 500],
    ['1 MiB JSON', 'json', MiB, 8],
    ['1 MiB raw', 'raw', MiB, 8],
  ]
  const budgetMs = 1500

  async function measure(burst, kind, size, count) {
    await burst(kind, size, count) // warm-up
    let messages = 0
    const start = performance.now()
    while (performance.now() - start < budgetMs || messages < 2 * count) {
      await burst(kind, size, count)
      messages += count
    }
    return messages / ((performance.now() - start) / 1000)
  }

  async function runCases(burst) {
    const results = {}
    for (const [name, kind, size, count] of cases) results[name] = await measure(burst, kind, size, count)
    return results
  }

  function report(name, data) {
    return fetch('/report', {
      method: 'POST',
      headers: { 'Content-Type': 'text/plain' },
      body: JSON.stringify({ name, data }),
    })
  }

  // One channel per burst; done when the channel has ended after its last message.
  function tarveloBurst(kind, size, count) {
    return new Promise((resolve, reject) => {
      let received = 0
      const channel = new Channel(() => {
        received++
      })
      const cleanup = channel.cleanupCallback.bind(channel)
      channel.cleanupCallback = () => {
        cleanup()
        if (received === count) resolve()
        else reject(new Error(`${kind} ${size}: ${received} of ${count} messages`))
      }
      const messages = Array.from({ length: count }, () => ({ kind, size }))
      window.__SHELL_INTERNALS__.invoke('plugin:test|channel', { channel, messages }).catch(reject)
    })
  }

  function bareBurst(kind, size, count) {
    return new Promise((resolve) => {
      let received = 0
      window.__bareChannel = () => {
        if (++received === count) resolve()
      }
      window.webkit.messageHandlers.ipc.postMessage(`burst:${count}:${kind}:${size}`)
    })
  }

  window.benchChannels = async function () {
    const real = Boolean(window.__SHELL_INTERNALS__)
    const name = real ? 'channels-tarvelo' : 'channels-bare'
    try {
      await report(name, await runCases(real ? tarveloBurst : bareBurst))
    } catch (error) {
      await report(name, { error: `${error}` })
    }
    if (!real) window.webkit.messageHandlers.ipc.postMessage('exit')
  }
})()
