// Runs in the backend's own script world of every top-level document. Forwards the
// strings that the page's `window.ipc.postMessage` raises as events (see ipc_page.js) to
// the native "ipc" message handler, which exists only in this world: subframes and the
// page's own world never see it. The listener is added before any page script runs, so it
// is the first to hear each event.
(() => {
  'use strict';
  // No run-once guard here, unlike the page-world scripts: document.open() removes the
  // window's listeners before the scripts run again, so the listener must be added anew.
  const eventName = __EVENT_NAME__;
  const handler = window.webkit.messageHandlers.ipc;
  const post = handler.postMessage.bind(handler);
  // The address of this document, read as it starts, before any page code could move it
  // with the history API. Each message is judged by it, never by the web view's address,
  // which runs ahead to the next document while a navigation is under way.
  const documentUrl = document.URL;

  window.addEventListener(eventName, (event) => {
    // First listener on the event's target: nothing of the page hears it after this.
    event.stopImmediatePropagation();
    const text = event.detail;
    if (typeof text === 'string') post([text, documentUrl]);
  }, true);
})();
