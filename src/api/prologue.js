// The global API object: a page-side library of wrappers around the native commands.
// Built from the files of src/api/ (see CMakeLists.txt there): this prologue, the Channel
// class, one file per namespace, then the epilogue that assembles `__SHELL__`. Every file
// between prologue and epilogue shares this one function scope.
var __SHELL_IIFE__ = (function () {
  'use strict'

  const internals = window.__SHELL_INTERNALS__

  // Every wrapper goes through the bridge's own invoke, so every call meets the permission
  // table; the library adds no checks of its own.
  function invoke(cmd, args = {}, options) {
    return internals.invoke(cmd, args, options)
  }

  // camelCase → snake_case, the naming rule between methods and commands.
  function snakeCase(name) {
    return name.replace(/[A-Z]/g, (letter) => '_' + letter.toLowerCase())
  }
