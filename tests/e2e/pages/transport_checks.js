// The calls every bridge page makes, with what the page sees of each: the same checks run
// over the fetch transport and, on pages whose content-security policy forbids the ipc
// scheme, over the message transport.
;(() => {
  const blockedByPolicy = []
  document.addEventListener('securitypolicyviolation', (event) => {
    blockedByPolicy.push(event.blockedURI)
  })

  window.transportChecks = async function () {
    const invoke = window.__SHELL_INTERNALS__.invoke
    const results = {}
    results.version = await e2e.settle(invoke('plugin:app|version'), 5000)
    results.echoBytes = await e2e.settle(invoke('plugin:test|echo', new Uint8Array([1, 2, 3])), 5000)
    results.echoBytesAgain = await e2e.settle(invoke('plugin:test|echo', new Uint8Array([1, 2, 3])), 5000)
    results.echoJson = await e2e.settle(
      invoke('plugin:test|echo', { text: 'h\u00e9llo \u2603', list: [1, 'x', null, 2.5], nested: { yes: true } }),
      5000
    )
    results.refused = await e2e.settle(invoke('plugin:window|close'), 5000)
    results.blockedByPolicy = blockedByPolicy.slice()
    return results
  }
})()
