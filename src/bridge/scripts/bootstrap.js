Object.defineProperty(window, 'isShell', { value: true })

if (!('__SHELL_INTERNALS__' in window)) {
  window.__SHELL_INTERNALS__ = { plugins: {} }
}
