// Printing goes through the native side, which decides whether the page may print.
window.print = function () {
  return window.__SHELL_INTERNALS__.invoke('plugin:webview|print')
}
