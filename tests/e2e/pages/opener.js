// Where the links are, for the harness to click; and a link inside a shadow tree,
// which the click script finds through the event's composed path.
;(() => {
  const host = document.getElementById('host')
  const shadow = host.attachShadow({ mode: 'open' })
  const style = document.createElement('style')
  style.textContent = 'a { display: block; width: 400px; height: 40px; background: #2a9d8f; }'
  const link = document.createElement('a')
  link.href = 'https://shadow.example/inside?x=1'
  link.target = '_blank'
  link.textContent = 'Link in a shadow tree'
  shadow.append(style, link)

  function box(element) {
    const rect = element.getBoundingClientRect()
    return { x: rect.x + rect.width / 2, y: rect.y + rect.height / 2 }
  }
  window.e2e.report('opener-ready', {
    devicePixelRatio: window.devicePixelRatio,
    innerHeight: window.innerHeight,
    blank: box(document.getElementById('blank')),
    plain: box(document.getElementById('plain')),
    shadow: box(link),
    stay: box(document.getElementById('stay')),
  })
})()
