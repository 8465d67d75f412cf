// Runs first in every top-level document, in the page's world, before any other script.
// Installs `window.ipc`, whose one member `postMessage(text)` hands a string to the
// native side. The native handler itself lives in a separate script world that the page
// cannot reach; this side only raises a DOM event that the other world listens for. The
// references are taken now, before the page can replace any built-in.
(() => {
  'use strict';
  const eventName = '__tarvelo_ipc_message__';
  const target = window;
  const dispatchEvent = EventTarget.prototype.dispatchEvent;
  const MessageEventType = CustomEvent;
  const apply = Reflect.apply;

  function postMessage(text) {
    if (typeof text !== 'string') return;
    apply(dispatchEvent, target, [new MessageEventType(eventName, { detail: text })]);
  }

  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({ postMessage }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
