// Stand-in for the bridge's Channel class, used only while src/bridge/scripts/channel.js
// does not exist (CMakeLists.txt picks the real one when it does).
class Channel {
  #id
  #onmessage = () => {}
  constructor(onmessage) {
    if (typeof onmessage === 'function') this.#onmessage = onmessage
    this.#id = window.__SHELL_INTERNALS__.transformCallback((response) => this.#onmessage(response.message), false)
  }
  get id() {
    return this.#id
  }
  get onmessage() {
    return this.#onmessage
  }
  set onmessage(handler) {
    this.#onmessage = handler
  }
  cleanupCallback() {
    window.__SHELL_INTERNALS__.unregisterCallback(this.#id)
  }
  __SHELL_TO_IPC_KEY__() {
    return `__CHANNEL__:${this.#id}`
  }
  toJSON() {
    return this.__SHELL_TO_IPC_KEY__()
  }
}
