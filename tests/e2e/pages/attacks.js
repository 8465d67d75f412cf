// Requests to the ipc scheme whose bodies the engine keeps outside the web process (a
// Blob, a File, a FormData holding either), sent every way a page, a frame or a worker
// can: fetch with a body, fetch of a Request, XMLHttpRequest. Each goes out with no key
// and with each key given, to a granted command. Usable from a window or a worker
// (self.runBodyAttacks); answers what became of each request.
;(() => {
  const versionUrl = 'ipc://localhost/' + encodeURIComponent('plugin:app|version')

  const bodies = {
    // The control: a body the engine hands over whole.
    'json-text': () => '{}',
    blob: () => new Blob(['{}'], { type: 'application/json' }),
    'octet-blob': () => new Blob([new Uint8Array([1, 2, 3])]),
    file: () => new File(['{}'], 'payload.json', { type: 'application/json' }),
    'form-data-blob': () => {
      const form = new FormData()
      form.append('part', new Blob(['x']))
      return form
    },
    'form-data-file': () => {
      const form = new FormData()
      form.append('text', 'plain')
      form.append('file', new File(['y'], 'y.txt'))
      return form
    },
  }

  function headersFor(key, withContentType) {
    const headers = { 'Shell-Callback': '1', 'Shell-Error': '2' }
    if (withContentType) headers['Content-Type'] = 'application/json'
    if (key !== null) headers['Shell-Invoke-Key'] = key
    return headers
  }

  const senders = {
    fetch: (headers, body) => fetch(versionUrl, { method: 'POST', headers, body }).then((r) => r.status),
    request: (headers, body) =>
      fetch(new Request(versionUrl, { method: 'POST', headers, body })).then((r) => r.status),
    xhr: (headers, body) =>
      new Promise((resolve, reject) => {
        const request = new XMLHttpRequest()
        request.open('POST', versionUrl)
        for (const [name, value] of Object.entries(headers)) request.setRequestHeader(name, value)
        request.onload = () => resolve(request.status)
        request.onerror = () => reject(new Error('xhr failed'))
        request.send(body)
      }),
  }

  function settle(promise, ms) {
    return new Promise((resolve) => {
      setTimeout(() => resolve('pending'), ms)
      promise.then((status) => resolve(`answered ${status}`), (error) => resolve(`failed: ${error}`))
    })
  }

  // keys: {label: key text}; answers [{key, body, sender, contentType, outcome}].
  self.runBodyAttacks = async function (keys, ms = 2000) {
    const attempts = []
    for (const [keyLabel, key] of Object.entries({ none: null, ...keys })) {
      for (const [bodyLabel, makeBody] of Object.entries(bodies)) {
        for (const [senderLabel, send] of Object.entries(senders)) {
          for (const contentType of [true, false]) {
            let sent
            try {
              sent = send(headersFor(key, contentType), makeBody())
            } catch (error) {
              sent = Promise.reject(error)
            }
            attempts.push(settle(sent, ms).then((outcome) => ({
              key: keyLabel, body: bodyLabel, sender: senderLabel, contentType, outcome,
            })))
          }
        }
      }
    }
    return Promise.all(attempts)
  }
})()
