// The page's end of a reply channel. A command given a channel as an argument sends it
// numbered messages for as long as it keeps it, then an end marker carrying the number of
// messages it sent. Messages that travel a longer way (large ones are fetched) can arrive
// after later ones; they are held back and handed to the handler strictly by index.
//
// A fragment: it declares `class Channel` in the scope it is placed in (a script of its
// own, or the body of a function that exports the class).
class Channel {
  #id
  #onmessage = () => {}
  #nextMessageIndex = 0
  // Messages that arrived before their turn, by index (a sparse array).
  #pendingMessages = []
  // Set when the end marker arrives before every message has been handled.
  #messageEndIndex = undefined

  constructor(onmessage) {
    if (typeof onmessage === 'function') this.#onmessage = onmessage
    this.#id = window.__SHELL_INTERNALS__.transformCallback((response) => this.#receive(response), false)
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

  #receive(response) {
    const index = response.index
    if ('end' in response) {
      if (index === this.#nextMessageIndex) {
        this.cleanupCallback()
      } else {
        this.#messageEndIndex = index
      }
      return
    }
    this.#pendingMessages[index] = response.message
    // Each message leaves the pending list before its handler runs, so a handler that
    // throws loses nothing that came after it: the next arrival carries on from there.
    try {
      while (this.#nextMessageIndex in this.#pendingMessages) {
        const message = this.#pendingMessages[this.#nextMessageIndex]
        delete this.#pendingMessages[this.#nextMessageIndex]
        this.#nextMessageIndex += 1
        this.#onmessage.call(this, message)
      }
    } finally {
      if (this.#nextMessageIndex === this.#messageEndIndex) this.cleanupCallback()
    }
  }

  __SHELL_TO_IPC_KEY__() {
    return `__CHANNEL__:${this.#id}`
  }

  toJSON() {
    return this.__SHELL_TO_IPC_KEY__()
  }
}
