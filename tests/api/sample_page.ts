// A page written against docs/page-api.d.ts: it must type-check with --strict. It is never
// run; the real-engine scenario checks that the declarations match the runtime object.
async function samplePage(): Promise<void> {
  const shell = window.__SHELL__
  const version: string = await shell.app.getVersion()
  const bundle: Shell.app.BundleType | null = await shell.app.getBundleType()
  const isShell: boolean = shell.core.isShell()
  const sep: string = shell.path.sep()
  const home: string = await shell.path.join(await shell.path.homeDir(), 'notes.txt')
  const directory: number = shell.path.BaseDirectory.AppData

  const stop: Shell.UnlistenFn = await shell.event.listen<{ n: number }>('app://tick', (event) => {
    const n: number = event.payload.n
    console.log(event.event, event.id, n)
  })
  await stop()
  await shell.event.emitTo('main', shell.event.ShellEvent.WINDOW_RESIZED, null)

  const current = shell.window.getCurrentWindow()
  const size: Shell.dpi.PhysicalSize = await current.innerSize()
  const logical: Shell.dpi.LogicalSize = size.toLogical(await current.scaleFactor())
  await current.setSize(new shell.dpi.LogicalSize(logical.width, logical.height))
  await current.setPosition(new shell.window.PhysicalPosition(10, 20))
  await current.onCloseRequested((event) => {
    if (!event.isPreventDefault()) event.preventDefault()
  })
  await current.onResized(({ payload }) => console.log(payload.width, payload.height))
  const monitor = await shell.window.currentMonitor()
  if (monitor) console.log(monitor.name, monitor.workArea.size.width, monitor.scaleFactor)

  const webview = shell.webview.getCurrentWebview()
  const offset: Shell.dpi.PhysicalPosition = await webview.position()
  await webview.setZoom(1.2)
  const both = shell.webviewWindow.getCurrentWebviewWindow()
  await both.setZoom(1)
  await both.minimize()

  const item = await shell.menu.MenuItem.new({ id: 'sync', text: 'Sync', action: (id: string) => console.log(id) })
  const check = await shell.menu.CheckMenuItem.new({ text: 'Offline', checked: false })
  const menu = await shell.menu.Menu.new({
    items: [item, check, { item: 'Separator' }, { text: 'More', items: [{ text: 'Help' }] }],
  })
  await menu.popup(new shell.dpi.LogicalPosition(4, 4), current)
  const previous: Shell.menu.Menu | null = await menu.setAsAppMenu()
  const icon = await shell.image.Image.new(new Uint8Array(4), 1, 1)
  await (await shell.menu.IconMenuItem.new({ text: 'Star', icon })).setIcon(shell.menu.NativeIcon.Add)

  try {
    await shell.tray.TrayIcon.new({ tooltip: 'Tarvelo' })
  } catch (error) {
    console.log(error)
  }
  const urls: string[] | null = await shell.deepLink.getCurrent()
  await shell.deepLink.onOpenUrl((list: string[]) => console.log(list.length))
  await shell.log.info('hello', { keyValues: { a: 'b' } })
  await shell.opener.openUrl('https://example.com')
  await shell.opener.revealItemInDir(['/tmp/a'])
  const channel = new shell.core.Channel<string>((message) => console.log(message.length))
  await shell.core.invoke<number>('plugin:test|echo', { channel })

  console.log(version, bundle, isShell, sep, home, directory, offset, previous, urls)
}
samplePage()
