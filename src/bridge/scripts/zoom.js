;(function () {
  // Zooms the web view with the keyboard (the primary modifier with -, = or +, 0) and
  // with the wheel while Control is held.
  const osName = __TEMPLATE_os_name__
  let level = 1

  function zoomTo(next) {
    level = Math.min(10, Math.max(0.2, next))
    window.__SHELL_INTERNALS__.invoke('plugin:webview|set_webview_zoom', { value: level })
  }

  window.addEventListener('keydown', (event) => {
    if (!(osName === 'macos' ? event.metaKey : event.ctrlKey)) return
    if (event.key === '-') zoomTo(level - 0.2)
    else if (event.key === '=' || event.key === '+') zoomTo(level + 0.2)
    else if (event.key === '0') zoomTo(1)
  })

  window.addEventListener(
    'mousewheel',
    (event) => {
      if (!event.ctrlKey) return
      event.preventDefault()
      zoomTo(event.deltaY < 0 ? level + 0.2 : level - 0.2)
    },
    { passive: false }
  )
})()
