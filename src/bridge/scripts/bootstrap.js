// The start-up scripts run again, after the page's own code, when the page calls
// document.open() on the same window. Everything they define is therefore defined once,
// as a property the page can neither replace nor remove, and every later script begins
// by checking for its own definitions before it does anything else.
Object.defineProperty(window, 'isShell', { value: true })

if (!('__SHELL_INTERNALS__' in window)) {
  Object.defineProperty(window, '__SHELL_INTERNALS__', { value: { plugins: {} } })
}
