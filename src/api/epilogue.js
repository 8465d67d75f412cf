  return {
    core,
    app,
    dpi,
    event,
    image,
    menu,
    path,
    tray,
    webview,
    webviewWindow,
    window: window_,
    mocks,
  }
})()

// An ordinary assignment: the page may replace it.
window.__SHELL__ = __SHELL_IIFE__
