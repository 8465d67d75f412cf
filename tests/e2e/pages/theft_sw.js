// A service worker of the hostile page: reports every request it is shown.
self.addEventListener('install', () => self.skipWaiting())
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()))
self.addEventListener('fetch', (event) => {
  const headers = {}
  for (const [name, value] of event.request.headers) headers[name] = value
  if (!event.request.url.endsWith('/report') && !event.request.url.includes('/harness/')) {
    fetch('/report', {
      method: 'POST',
      headers: { 'Content-Type': 'text/plain' },
      body: JSON.stringify({ name: 'sw-saw', data: { url: event.request.url, headers } }),
    })
  }
})
