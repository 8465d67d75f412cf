// A dedicated worker of the hostile page: the same body attacks from a worker.
importScripts('/attacks.js')
self.onmessage = async (event) => {
  self.postMessage(await self.runBodyAttacks(event.data))
}
