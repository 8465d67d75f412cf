// Runs first in every top-level document, in the page's world, before any other script.
// Installs `window.ipc`, whose one member `postMessage(text)` hands a string to the
// native side. The native handler itself lives in a separate script world that the page
// cannot reach; this side only raises a DOM event that the other world listens for. The
// references are taken now, before the page can replace any built-in.
(() => {
  'use strict';
  // Installed once per window: the scripts run again, after the page's code, when the
  // page calls document.open().
  if ('ipc' in window) return;
  // Made anew for every web view and known only to this script and the forwarder. Page
  // code cannot listen for an event whose name it does not know, so not even a listener
  // it adds while document.open() has removed the forwarder's sees a message.
  const eventName = __EVENT_NAME__;
  const target = window;
  const dispatchEvent = EventTarget.prototype.dispatchEvent;
  const MessageEventType = CustomEvent;
  const apply = Reflect.apply;
  const createObject = Object.create;

  function postMessage(text) {
    if (typeof text !== 'string') return;
    // The text may carry the invoke key: the event's options have no prototype, so no
    // getter the page planted on Object.prototype sees them, and the other world's
    // listener stops the event before anything else can hear it.
    const init = createObject(null);
    init.detail = text;
    apply(dispatchEvent, target, [new MessageEventType(eventName, init)]);
  }

  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({ postMessage }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
