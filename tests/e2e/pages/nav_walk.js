// Shared by the pages of the hostile-navigation walk. While a navigation of the main frame
// is under way the engine may cancel the page's requests (those in flight when it starts),
// so everything here that talks to the page server tries again until it is answered. A
// request the engine held back during a navigation that then ended in "204 No Content" may
// never be sent nor fail, so each attempt is also given up after a while and made again.
;(() => {
  const params = new URLSearchParams(location.search)
  const invoke = window.__SHELL_INTERNALS__.invoke
  const pageFetch = window.fetch.bind(window)
  const stringify = JSON.stringify
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms))
  const reportUrl =
    location.protocol === 'https:' ? `${location.origin}/report` : 'https://127.0.0.1:8443/report'

  async function versions(count) {
    const out = []
    for (let i = 0; i < count; i++) out.push(await e2e.settle(invoke('plugin:app|version'), 3000))
    return out
  }

  async function answered(url, init) {
    for (;;) {
      try {
        const response = await pageFetch(url, { ...init, signal: AbortSignal.timeout(2000) })
        if (response.ok) return response
      } catch {}
      await pause(20)
    }
  }

  // Until the page server has been asked for `path` on `origin` at least `count` times.
  async function untilRequested(origin, path, count) {
    const key = encodeURIComponent(new URL(origin).port + path)
    while ((await (await answered(`/loads?key=${key}`)).json()) < count) await pause(20)
  }

  function report(name, data) {
    return answered(reportUrl, { method: 'POST', body: stringify({ name, data }), headers: { 'content-type': 'text/plain' } })
  }

  window.navWalk = Object.freeze({
    step: Number(params.get('step')),
    mode: params.get('mode'),
    versions,
    untilRequested,
    report,
    origins: () => answered('/harness/origins').then((response) => response.json()),
  })
})()
