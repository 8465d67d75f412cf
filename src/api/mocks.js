// `mocks`: testing aids that replace bridge members. The bridge's members are read-only in
// this program, so each of them fails with a TypeError (this library runs in strict mode).
const mocks = Object.freeze({
  mockIPC(handler) {
    internals.invoke = async (cmd, args) => handler(cmd, args)
  },
  mockWindows(current, ..._additional) {
    internals.metadata = { currentWindow: { label: current }, currentWebview: { label: current } }
  },
  mockConvertFileSrc(_osName) {
    internals.convertFileSrc = (filePath, protocol = 'asset') =>
      `${protocol}://localhost/${encodeURIComponent(filePath)}`
  },
  clearMocks() {
    delete internals.invoke
    delete internals.metadata
    delete internals.convertFileSrc
  },
})
