// The calls a page makes while its traps are in place: every payload and option shape
// the bridge takes, through invoke and through the bridge's inner members.
;(() => {
  window.theftCalls = async function () {
    const internals = window.__SHELL_INTERNALS__
    const invoke = internals.invoke
    const call = (...args) => e2e.settle(invoke(...args), 5000)

    const gettersHeaders = {}
    Object.defineProperty(gettersHeaders, 'X-Probe', { enumerable: true, get: () => 'probe' })
    const proxyHeaders = new Proxy({ 'X-Proxy': 'yes' }, {})

    const results = {}
    results.version = await call('plugin:app|version')
    results.echoBytes = await call('plugin:test|echo', new Uint8Array([1, 2, 3]))
    results.echoBuffer = await call('plugin:test|echo', new Uint8Array([4, 5]).buffer)
    results.echoView = await call('plugin:test|echo', new DataView(new ArrayBuffer(2)))
    results.echoArray = await call('plugin:test|echo', [9, 8])
    results.echoShapes = await call('plugin:test|echo', {
      map: new Map([['k', 'v']]),
      bytes: new Uint8Array([1]),
      buffer: new Uint8Array([2]).buffer,
      custom: { __SHELL_TO_IPC_KEY__: () => 'custom' },
      withToJson: { toJSON: () => 'json' },
    })
    const [getters, instance, pairs, proxy] = await Promise.all([
      call('plugin:test|echo', { h: 1 }, { headers: gettersHeaders }),
      call('plugin:test|echo', { h: 2 }, { headers: new Headers({ 'X-Instance': 'b' }) }),
      call('plugin:test|echo', { h: 3 }, { headers: [['X-Pairs', 'd']] }),
      call('plugin:test|echo', { h: 4 }, { headers: proxyHeaders }),
    ])
    results.headerShapes = { getters, instance, pairs, proxy }
    results.concurrent = await Promise.all(
      Array.from({ length: 8 }, (_, index) => call('plugin:test|echo', { index }))
    )
    // The bridge's inner members, called directly with messages of the page's making.
    results.direct = await Promise.all(
      ['postMessage', 'ipc'].map(
        (member) =>
          new Promise((resolve) => {
            const callback = internals.transformCallback((value) => resolve(['callback', value]), true)
            const error = internals.transformCallback((value) => resolve(['error', value]), true)
            internals[member]({ cmd: 'plugin:app|version', callback, error, payload: {}, options: { headers: {} } })
            setTimeout(() => resolve(['pending']), 5000)
          })
      )
    )
    results.refused = await call('plugin:window|close')
    return results
  }
})()
