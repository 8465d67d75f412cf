// The path separator and list delimiter, for pages that compose paths themselves.
// Defined once: document.open() runs the start-up scripts again in the same window.
if (!('path' in window.__SHELL_INTERNALS__.plugins)) {
  Object.defineProperty(window.__SHELL_INTERNALS__.plugins, 'path', {
    value: { sep: __TEMPLATE_sep__, delimiter: __TEMPLATE_delimiter__ }
  })
}
