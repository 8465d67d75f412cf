// `core`: the bridge members, resources kept for the page, plugin listeners, permissions.
const SERIALIZE_TO_IPC_FN = '__SHELL_TO_IPC_KEY__'

// A native object kept for the page in a resource table, known by its id.
class Resource {
  #rid
  constructor(rid) {
    this.#rid = rid
  }
  get rid() {
    return this.#rid
  }
  async close() {
    return invoke('plugin:resources|close', { rid: this.rid })
  }
}

class PluginListener {
  constructor(plugin, event, channelId) {
    this.plugin = plugin
    this.event = event
    this.channelId = channelId
  }
  async unregister() {
    return invoke(`plugin:${this.plugin}|remove_listener`, { event: this.event, channelId: this.channelId })
  }
}

async function addPluginListener(plugin, event, callback) {
  const handler = new Channel(callback)
  try {
    await invoke(`plugin:${plugin}|register_listener`, { event, handler })
  } catch {
    // Plugins written with camel-case command names.
    await invoke(`plugin:${plugin}|registerListener`, { event, handler })
  }
  return new PluginListener(plugin, event, handler.id)
}

async function checkPermissions(plugin) {
  return invoke(`plugin:${plugin}|check_permissions`)
}

async function requestPermissions(plugin) {
  return invoke(`plugin:${plugin}|request_permissions`)
}

const core = Object.freeze({
  invoke,
  transformCallback: (callback, once = false) => internals.transformCallback(callback, once),
  convertFileSrc: (filePath, protocol = 'asset') => internals.convertFileSrc(filePath, protocol),
  isShell: () => !!window.isShell,
  Channel,
  Resource,
  PluginListener,
  addPluginListener,
  checkPermissions,
  requestPermissions,
  SERIALIZE_TO_IPC_FN,
})
