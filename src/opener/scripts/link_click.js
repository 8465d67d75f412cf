// Links meant for another tab (target="_blank", or a Control- or Shift-click) open in the
// user's default programs: the window has no second tab or window to show them in. Plain
// clicks stay in-page navigations, and Command/Super- or Option/Alt-clicks are left to the
// web view. Only web, mail and phone links are taken; others keep their default action.
const EXTERNAL_PROTOCOLS = new Set(['http:', 'https:', 'mailto:', 'tel:'])
// Taken now, before the page's own scripts can replace them.
const invoke = window.__SHELL_INTERNALS__.invoke
const URLConstructor = window.URL
const composedPath = Event.prototype.composedPath

function linkOf(event) {
  // The composed path reaches into shadow trees, where event.target would stop at the host.
  for (const node of composedPath.call(event)) {
    if (node instanceof Node && typeof node.nodeName === 'string' && node.nodeName.toUpperCase() === 'A') {
      return node
    }
  }
  return null
}

window.addEventListener('click', (event) => {
  if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return
  const link = linkOf(event)
  if (link === null || !link.href) return
  if (link.getAttribute('target') !== '_blank' && !event.ctrlKey && !event.shiftKey) return
  let url
  try {
    url = new URLConstructor(link.href)
  } catch (_) {
    return
  }
  if (!EXTERNAL_PROTOCOLS.has(url.protocol)) return
  event.preventDefault()
  // The normalised form travels: lower-case scheme and host, "/" for an empty path.
  invoke('plugin:opener|open_url', { url: url.href })
})
