// The opener part of the global API: URLs and files in the user's default programs.
// Attached to `__SHELL__` as `opener` when `__SHELL__` is there.
var __SHELL_PLUGIN_OPENER__ = (function () {
  'use strict'
  const internals = window.__SHELL_INTERNALS__

  // An omitted program leaves "with" out of the arguments.
  function withProgram(args, openWith) {
    return openWith === undefined || openWith === null ? args : { ...args, with: openWith }
  }

  return Object.freeze({
    openUrl: async (url, openWith) => {
      await internals.invoke('plugin:opener|open_url', withProgram({ url }, openWith))
    },
    openPath: async (path, openWith) => {
      await internals.invoke('plugin:opener|open_path', withProgram({ path }, openWith))
    },
    revealItemInDir: async (path) =>
      internals.invoke('plugin:opener|reveal_item_in_dir', { paths: Array.isArray(path) ? path : [path] }),
  })
})()
if ('__SHELL__' in window) {
  Object.defineProperty(window.__SHELL__, 'opener', { value: __SHELL_PLUGIN_OPENER__ })
}
