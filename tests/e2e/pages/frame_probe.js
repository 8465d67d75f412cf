// What a frame sees of the bridge; reported under "frame-<kind>" (the kind comes from the
// query, "srcdoc" for a srcdoc frame).
;(() => {
  const kind = new URLSearchParams(location.search).get('kind') || window.name || 'unknown'
  let parentInternals
  try {
    parentInternals = typeof window.parent.__SHELL_INTERNALS__
  } catch (error) {
    parentInternals = 'blocked'
  }
  e2e.report(`frame-${kind}`, {
    origin: window.origin,
    internals: typeof window.__SHELL_INTERNALS__,
    shell: typeof window.__SHELL__,
    ipc: typeof window.ipc,
    isShell: typeof window.isShell,
    handler: typeof window.webkit?.messageHandlers?.ipc,
    parentInternals,
  })
})()
