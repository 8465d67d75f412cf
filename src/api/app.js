// `app`: the application's identity and application-wide settings.
const BundleType = Object.freeze({
  Nsis: 'nsis',
  Msi: 'msi',
  Deb: 'deb',
  Rpm: 'rpm',
  AppImage: 'appimage',
  App: 'app',
})

const app = Object.freeze({
  getName: () => invoke('plugin:app|name'),
  getVersion: () => invoke('plugin:app|version'),
  getShellVersion: () => invoke('plugin:app|shell_version'),
  getIdentifier: () => invoke('plugin:app|identifier'),
  getBundleType: () => invoke('plugin:app|bundle_type'),
  BundleType,
  show: () => invoke('plugin:app|app_show'),
  hide: () => invoke('plugin:app|app_hide'),
  setTheme: (theme) => invoke('plugin:app|set_app_theme', { theme: theme ?? null }),
  setDockVisibility: (visible) => invoke('plugin:app|set_dock_visibility', { visible }),
  defaultWindowIcon: async () => {
    const rid = await invoke('plugin:app|default_window_icon')
    return rid === null ? null : new Image(rid)
  },
  fetchDataStoreIdentifiers: () => invoke('plugin:app|fetch_data_store_identifiers'),
  removeDataStore: (uuid) => invoke('plugin:app|remove_data_store', { uuid }),
  supportsMultipleWindows: () => invoke('plugin:app|supports_multiple_windows'),
  onBackButtonPress: (handler) => addPluginListener('app', 'back-button', handler),
})
