// Typed declarations of `window.__SHELL__`, the page-side library that the desktop shell
// places into every page of its main window (see page-api.md). Include this file in a web
// app's TypeScript build, for example with a triple-slash reference.
//
// Every function sends one command to the native side through the bridge, so every call
// is checked against the shell's permission table: a call the table does not grant rejects
// with "Command <key> not allowed by ACL".

declare namespace Shell {
  /** A function that removes the listener it was returned for. */
  type UnlistenFn = () => Promise<void>

  // ---- core ---------------------------------------------------------------------------
  namespace core {
    function invoke<T = unknown>(cmd: string, args?: Record<string, unknown> | ArrayBuffer | Uint8Array | number[],
      options?: { headers?: Record<string, string> | Headers }): Promise<T>
    function transformCallback<T = unknown>(callback?: (response: T) => void, once?: boolean): number
    function convertFileSrc(filePath: string, protocol?: string): string
    function isShell(): boolean
    const SERIALIZE_TO_IPC_FN: '__SHELL_TO_IPC_KEY__'

    /** A page object to which a command sends numbered messages, in order. */
    class Channel<T = unknown> {
      constructor(onmessage?: (response: T) => void)
      readonly id: number
      onmessage: (response: T) => void
      cleanupCallback(): void
      __SHELL_TO_IPC_KEY__(): string
      toJSON(): string
    }

    /** A native object kept for the page, known by its resource id. */
    class Resource {
      constructor(rid: number)
      readonly rid: number
      close(): Promise<void>
    }

    class PluginListener {
      constructor(plugin: string, event: string, channelId: number)
      plugin: string
      event: string
      channelId: number
      unregister(): Promise<void>
    }

    function addPluginListener<T>(plugin: string, event: string, handler: (payload: T) => void): Promise<PluginListener>
    type PermissionState = 'granted' | 'denied' | 'prompt' | 'prompt-with-rationale'
    function checkPermissions<T>(plugin: string): Promise<T>
    function requestPermissions<T>(plugin: string): Promise<T>
  }

  // ---- dpi ----------------------------------------------------------------------------
  namespace dpi {
    class LogicalSize {
      readonly type: 'Logical'
      width: number
      height: number
      constructor(width: number, height: number)
      toPhysical(scaleFactor: number): PhysicalSize
      __SHELL_TO_IPC_KEY__(): { width: number; height: number }
      toJSON(): { width: number; height: number }
    }
    class PhysicalSize {
      readonly type: 'Physical'
      width: number
      height: number
      constructor(width: number, height: number)
      toLogical(scaleFactor: number): LogicalSize
      __SHELL_TO_IPC_KEY__(): { width: number; height: number }
      toJSON(): { width: number; height: number }
    }
    class Size {
      size: LogicalSize | PhysicalSize
      constructor(size: LogicalSize | PhysicalSize)
      toLogical(scaleFactor: number): LogicalSize
      toPhysical(scaleFactor: number): PhysicalSize
      __SHELL_TO_IPC_KEY__(): { Logical: { width: number; height: number } } | { Physical: { width: number; height: number } }
      toJSON(): ReturnType<Size['__SHELL_TO_IPC_KEY__']>
    }
    class LogicalPosition {
      readonly type: 'Logical'
      x: number
      y: number
      constructor(x: number, y: number)
      toPhysical(scaleFactor: number): PhysicalPosition
      __SHELL_TO_IPC_KEY__(): { x: number; y: number }
      toJSON(): { x: number; y: number }
    }
    class PhysicalPosition {
      readonly type: 'Physical'
      x: number
      y: number
      constructor(x: number, y: number)
      toLogical(scaleFactor: number): LogicalPosition
      __SHELL_TO_IPC_KEY__(): { x: number; y: number }
      toJSON(): { x: number; y: number }
    }
    class Position {
      position: LogicalPosition | PhysicalPosition
      constructor(position: LogicalPosition | PhysicalPosition)
      toLogical(scaleFactor: number): LogicalPosition
      toPhysical(scaleFactor: number): PhysicalPosition
      __SHELL_TO_IPC_KEY__(): { Logical: { x: number; y: number } } | { Physical: { x: number; y: number } }
      toJSON(): ReturnType<Position['__SHELL_TO_IPC_KEY__']>
    }
  }
  type AnySize = dpi.LogicalSize | dpi.PhysicalSize | dpi.Size
  type AnyPosition = dpi.LogicalPosition | dpi.PhysicalPosition | dpi.Position

  // ---- event --------------------------------------------------------------------------
  namespace event {
    type EventTarget =
      | { kind: 'Any' }
      | { kind: 'AnyLabel'; label: string }
      | { kind: 'App' }
      | { kind: 'Window'; label: string }
      | { kind: 'Webview'; label: string }
      | { kind: 'WebviewWindow'; label: string }
    interface Event<T> {
      /** The event's name. */
      event: string
      /** The listener's id (-1 for events that never left the page). */
      id: number
      payload: T
    }
    type EventCallback<T> = (event: Event<T>) => void
    interface Options {
      /** A label (any window or web view of that label) or a target. */
      target?: string | EventTarget
    }
    function listen<T>(event: string, handler: EventCallback<T>, options?: Options): Promise<UnlistenFn>
    function once<T>(event: string, handler: EventCallback<T>, options?: Options): Promise<UnlistenFn>
    function emit(event: string, payload?: unknown): Promise<void>
    function emitTo(target: string | EventTarget, event: string, payload?: unknown): Promise<void>
    const ShellEvent: {
      readonly WINDOW_RESIZED: 'shell://resize'
      readonly WINDOW_MOVED: 'shell://move'
      readonly WINDOW_CLOSE_REQUESTED: 'shell://close-requested'
      readonly WINDOW_DESTROYED: 'shell://destroyed'
      readonly WINDOW_FOCUS: 'shell://focus'
      readonly WINDOW_BLUR: 'shell://blur'
      readonly WINDOW_SCALE_FACTOR_CHANGED: 'shell://scale-change'
      readonly WINDOW_THEME_CHANGED: 'shell://theme-changed'
      readonly WINDOW_CREATED: 'shell://window-created'
      readonly WINDOW_SUSPENDED: 'shell://suspended'
      readonly WINDOW_RESUMED: 'shell://resumed'
      readonly WEBVIEW_CREATED: 'shell://webview-created'
      readonly DRAG_ENTER: 'shell://drag-enter'
      readonly DRAG_OVER: 'shell://drag-over'
      readonly DRAG_DROP: 'shell://drag-drop'
      readonly DRAG_LEAVE: 'shell://drag-leave'
    }
  }

  // ---- image --------------------------------------------------------------------------
  namespace image {
    /** What commands accept as an image: an Image, its resource id, raw pixels, or (always
     * refused by this shell, which decodes no image files) a file path or encoded bytes. */
    type ImageArgument = Image | number | string | number[] | Uint8Array | ArrayBuffer
      | { rgba: number[] | Uint8Array | ArrayBuffer; width: number; height: number }
    class Image extends core.Resource {
      static new(rgba: number[] | Uint8Array | ArrayBuffer, width: number, height: number): Promise<Image>
      /** Always rejects here: no image decoder is built in. */
      static fromBytes(bytes: number[] | Uint8Array | ArrayBuffer): Promise<Image>
      /** Always rejects here: no image decoder is built in. */
      static fromPath(path: string): Promise<Image>
      rgba(): Promise<Uint8Array>
      size(): Promise<{ width: number; height: number }>
    }
    function transformImage(image: ImageArgument | null | undefined): unknown
  }

  // ---- app ----------------------------------------------------------------------------
  namespace app {
    const BundleType: {
      readonly Nsis: 'nsis'
      readonly Msi: 'msi'
      readonly Deb: 'deb'
      readonly Rpm: 'rpm'
      readonly AppImage: 'appimage'
      readonly App: 'app'
    }
    type BundleType = (typeof BundleType)[keyof typeof BundleType]
    type Theme = 'light' | 'dark'
    function getName(): Promise<string>
    function getVersion(): Promise<string>
    function getShellVersion(): Promise<string>
    function getIdentifier(): Promise<string>
    function getBundleType(): Promise<BundleType | null>
    function show(): Promise<void>
    function hide(): Promise<void>
    function setTheme(theme?: Theme | null): Promise<void>
    function setDockVisibility(visible: boolean): Promise<void>
    function defaultWindowIcon(): Promise<image.Image | null>
    function fetchDataStoreIdentifiers(): Promise<number[][]>
    function removeDataStore(uuid: number[]): Promise<void>
    function supportsMultipleWindows(): Promise<boolean>
    function onBackButtonPress(handler: (payload: { canGoBack: boolean }) => void): Promise<core.PluginListener>
  }

  // ---- path ---------------------------------------------------------------------------
  namespace path {
    const BaseDirectory: {
      readonly Audio: 1; readonly Cache: 2; readonly Config: 3; readonly Data: 4; readonly LocalData: 5
      readonly Document: 6; readonly Download: 7; readonly Picture: 8; readonly Public: 9; readonly Video: 10
      readonly Resource: 11; readonly Temp: 12; readonly AppConfig: 13; readonly AppData: 14
      readonly AppLocalData: 15; readonly AppCache: 16; readonly AppLog: 17; readonly Desktop: 18
      readonly Executable: 19; readonly Font: 20; readonly Home: 21; readonly Runtime: 22; readonly Template: 23
    }
    type BaseDirectory = (typeof BaseDirectory)[keyof typeof BaseDirectory]
    function appCacheDir(): Promise<string>
    function appConfigDir(): Promise<string>
    function appDataDir(): Promise<string>
    function appLocalDataDir(): Promise<string>
    function appLogDir(): Promise<string>
    function audioDir(): Promise<string>
    function cacheDir(): Promise<string>
    function configDir(): Promise<string>
    function dataDir(): Promise<string>
    function desktopDir(): Promise<string>
    function documentDir(): Promise<string>
    function downloadDir(): Promise<string>
    /** Rejects with "unknown path". */
    function executableDir(): Promise<string>
    function fontDir(): Promise<string>
    function homeDir(): Promise<string>
    function localDataDir(): Promise<string>
    function pictureDir(): Promise<string>
    function publicDir(): Promise<string>
    function resourceDir(): Promise<string>
    /** Rejects with "unknown path". */
    function runtimeDir(): Promise<string>
    /** Rejects with "unknown path". */
    function templateDir(): Promise<string>
    function tempDir(): Promise<string>
    function videoDir(): Promise<string>
    function resolveResource(resourcePath: string): Promise<string>
    function resolve(...paths: string[]): Promise<string>
    function join(...paths: string[]): Promise<string>
    function normalize(path: string): Promise<string>
    function dirname(path: string): Promise<string>
    function extname(path: string): Promise<string>
    function basename(path: string, ext?: string): Promise<string>
    function isAbsolute(path: string): Promise<boolean>
    /** "/", without a call to the native side. */
    function sep(): string
    /** ":", without a call to the native side. */
    function delimiter(): string
  }

  // ---- menu ---------------------------------------------------------------------------
  namespace menu {
    type ItemKind = 'Menu' | 'MenuItem' | 'Predefined' | 'Submenu' | 'Check' | 'Icon'
    type NativeIconName = 'Add' | 'Advanced' | 'Bluetooth' | 'Bookmarks' | 'Caution' | 'ColorPanel' | 'ColumnView'
      | 'Computer' | 'EnterFullScreen' | 'Everyone' | 'ExitFullScreen' | 'FlowView' | 'Folder' | 'FolderBurnable'
      | 'FolderSmart' | 'FollowLinkFreestanding' | 'FontPanel' | 'GoLeft' | 'GoRight' | 'Home' | 'IChatTheater'
      | 'IconView' | 'Info' | 'InvalidDataFreestanding' | 'LeftFacingTriangle' | 'ListView' | 'LockLocked'
      | 'LockUnlocked' | 'MenuMixedState' | 'MenuOnState' | 'MobileMe' | 'MultipleDocuments' | 'Network' | 'Path'
      | 'PreferencesGeneral' | 'QuickLook' | 'RefreshFreestanding' | 'Refresh' | 'Remove' | 'RevealFreestanding'
      | 'RightFacingTriangle' | 'Share' | 'Slideshow' | 'SmartBadge' | 'StatusAvailable' | 'StatusNone'
      | 'StatusPartiallyAvailable' | 'StatusUnavailable' | 'StopProgressFreestanding' | 'StopProgress'
      | 'TrashEmpty' | 'TrashFull' | 'User' | 'UserAccounts' | 'UserGroup' | 'UserGuest'
    const NativeIcon: { readonly [Name in NativeIconName]: Name }
    type PredefinedKind = 'Separator' | 'Copy' | 'Cut' | 'Paste' | 'SelectAll' | 'Undo' | 'Redo' | 'Minimize'
      | 'Maximize' | 'Fullscreen' | 'Hide' | 'HideOthers' | 'ShowAll' | 'CloseWindow' | 'Quit' | 'About'
      | 'Services' | 'BringAllToFront'
    interface AboutMetadata {
      name?: string; version?: string; shortVersion?: string; authors?: string[]; comments?: string
      copyright?: string; license?: string; website?: string; websiteLabel?: string; credits?: string
      icon?: image.ImageArgument
    }
    type Item = MenuItem | Submenu | CheckMenuItem | IconMenuItem | PredefinedMenuItem
    type ItemOptions = MenuItemOptions | SubmenuOptions | CheckMenuItemOptions | IconMenuItemOptions
      | PredefinedMenuItemOptions
    interface MenuItemOptions {
      id?: string
      text: string
      enabled?: boolean
      accelerator?: string
      /** Called with the item's id when the user picks it. */
      action?: (id: string) => void
    }
    interface CheckMenuItemOptions extends MenuItemOptions { checked?: boolean }
    interface IconMenuItemOptions extends MenuItemOptions { icon?: NativeIconName | image.ImageArgument }
    interface SubmenuOptions {
      id?: string
      text: string
      enabled?: boolean
      items?: Array<Item | ItemOptions>
      icon?: NativeIconName | image.ImageArgument
    }
    interface PredefinedMenuItemOptions {
      item: Exclude<PredefinedKind, 'About'> | { About: AboutMetadata | null }
      text?: string
    }
    interface MenuOptions { id?: string; items?: Array<Item | ItemOptions> }

    interface ContainerMethods {
      append(items: Item | ItemOptions | Array<Item | ItemOptions>): Promise<void>
      prepend(items: Item | ItemOptions | Array<Item | ItemOptions>): Promise<void>
      insert(items: Item | ItemOptions | Array<Item | ItemOptions>, position: number): Promise<void>
      remove(item: Item): Promise<void>
      removeAt(position: number): Promise<Item | null>
      items(): Promise<Item[]>
      get(id: string): Promise<Item | null>
      /** At a position in the window, or at the pointer when `at` is omitted. */
      popup(at?: AnyPosition | null, window?: window.Window | null): Promise<void>
    }
    class Menu extends base.MenuItemBase {
      static new(options?: MenuOptions): Promise<Menu>
      static default(): Promise<Menu>
      setAsAppMenu(): Promise<Menu | null>
      setAsWindowMenu(window?: window.Window | null): Promise<Menu | null>
    }
    interface Menu extends ContainerMethods {}
    class Submenu extends base.MenuItemBase {
      static new(options: SubmenuOptions): Promise<Submenu>
      setAsWindowsMenuForNSApp(): Promise<void>
      setAsHelpMenuForNSApp(): Promise<void>
      text(): Promise<string>
      setText(text: string): Promise<void>
      isEnabled(): Promise<boolean>
      setEnabled(enabled: boolean): Promise<void>
      setIcon(icon: NativeIconName | image.ImageArgument | null): Promise<void>
    }
    interface Submenu extends ContainerMethods {}
    interface ItemMethods {
      text(): Promise<string>
      setText(text: string): Promise<void>
      isEnabled(): Promise<boolean>
      setEnabled(enabled: boolean): Promise<void>
      setAccelerator(accelerator: string | null): Promise<void>
    }
    class MenuItem extends base.MenuItemBase {
      static new(options: MenuItemOptions): Promise<MenuItem>
    }
    interface MenuItem extends ItemMethods {}
    class CheckMenuItem extends base.MenuItemBase {
      static new(options: CheckMenuItemOptions): Promise<CheckMenuItem>
      isChecked(): Promise<boolean>
      setChecked(checked: boolean): Promise<void>
    }
    interface CheckMenuItem extends ItemMethods {}
    class IconMenuItem extends base.MenuItemBase {
      static new(options: IconMenuItemOptions): Promise<IconMenuItem>
      setIcon(icon: NativeIconName | image.ImageArgument | null): Promise<void>
    }
    interface IconMenuItem extends ItemMethods {}
    class PredefinedMenuItem extends base.MenuItemBase {
      static new(options: PredefinedMenuItemOptions): Promise<PredefinedMenuItem>
      text(): Promise<string>
      setText(text: string): Promise<void>
    }
    function itemFromKind(description: [number, string, ItemKind]): Item | Menu
  }

  /** Classes that the namespaces build on, not themselves part of __SHELL__. */
  namespace base {
    abstract class MenuItemBase extends core.Resource {
      readonly id: string
      readonly kind: menu.ItemKind
    }
  }

  // ---- tray ---------------------------------------------------------------------------
  namespace tray {
    interface TrayIconOptions {
      id?: string
      icon?: image.ImageArgument
      menu?: menu.Menu | menu.Submenu
      tooltip?: string
      title?: string
      tempDirPath?: string
      iconAsTemplate?: boolean
      showMenuOnLeftClick?: boolean
      action?: (event: unknown) => void
    }
    /** This shell has no tray: every call rejects with "plugin tray not found". */
    class TrayIcon extends core.Resource {
      readonly id: string
      static new(options?: TrayIconOptions): Promise<TrayIcon>
      static getById(id: string): Promise<TrayIcon | null>
      static removeById(id: string): Promise<void>
      setIcon(icon: image.ImageArgument | null): Promise<void>
      setMenu(menu: menu.Menu | menu.Submenu | null): Promise<void>
      setTooltip(tooltip: string | null): Promise<void>
      setTitle(title: string | null): Promise<void>
      setVisible(visible: boolean): Promise<void>
      setTempDirPath(path: string | null): Promise<void>
      setIconAsTemplate(asTemplate: boolean): Promise<void>
      setIconWithAsTemplate(icon: image.ImageArgument | null, asTemplate: boolean): Promise<void>
      setShowMenuOnLeftClick(onLeft: boolean): Promise<void>
      /** The older name of setShowMenuOnLeftClick. */
      setMenuOnLeftClick(onLeft: boolean): Promise<void>
    }
  }

  // ---- window -------------------------------------------------------------------------
  namespace window {
    type Theme = 'light' | 'dark'
    interface Monitor {
      name: string | null
      size: dpi.PhysicalSize
      position: dpi.PhysicalPosition
      workArea: { position: dpi.PhysicalPosition; size: dpi.PhysicalSize }
      scaleFactor: number
    }
    const UserAttentionType: { readonly Critical: 1; readonly Informational: 2 }
    type UserAttentionType = (typeof UserAttentionType)[keyof typeof UserAttentionType]
    const ProgressBarStatus: {
      readonly None: 'none'; readonly Normal: 'normal'; readonly Indeterminate: 'indeterminate'
      readonly Paused: 'paused'; readonly Error: 'error'
    }
    type ProgressBarStatus = (typeof ProgressBarStatus)[keyof typeof ProgressBarStatus]
    const EffectState: {
      readonly FollowsWindowActiveState: 'followsWindowActiveState'; readonly Active: 'active'
      readonly Inactive: 'inactive'
    }
    type EffectState = (typeof EffectState)[keyof typeof EffectState]
    const Effect: {
      readonly AppearanceBased: 'appearanceBased'; readonly Light: 'light'; readonly Dark: 'dark'
      readonly MediumLight: 'mediumLight'; readonly UltraDark: 'ultraDark'; readonly Titlebar: 'titlebar'
      readonly Selection: 'selection'; readonly Menu: 'menu'; readonly Popover: 'popover'
      readonly Sidebar: 'sidebar'; readonly HeaderView: 'headerView'; readonly Sheet: 'sheet'
      readonly WindowBackground: 'windowBackground'; readonly HudWindow: 'hudWindow'
      readonly FullScreenUI: 'fullScreenUI'; readonly Tooltip: 'tooltip'
      readonly ContentBackground: 'contentBackground'; readonly UnderWindowBackground: 'underWindowBackground'
      readonly UnderPageBackground: 'underPageBackground'; readonly Mica: 'mica'; readonly Blur: 'blur'
      readonly Acrylic: 'acrylic'; readonly Tabbed: 'tabbed'; readonly TabbedDark: 'tabbedDark'
      readonly TabbedLight: 'tabbedLight'
    }
    type Effect = (typeof Effect)[keyof typeof Effect]
    interface Effects { effects: Effect[]; state?: EffectState; radius?: number; color?: Color }
    type Color = [number, number, number] | [number, number, number, number] | string
      | { red: number; green: number; blue: number; alpha: number }
    type CursorIcon = string
    interface ProgressBarState { status?: ProgressBarStatus; progress?: number }
    interface SizeConstraints { minWidth?: number; minHeight?: number; maxWidth?: number; maxHeight?: number }
    type ResizeDirection = 'East' | 'North' | 'NorthEast' | 'NorthWest' | 'South' | 'SouthEast' | 'SouthWest' | 'West'
    type TitleBarStyle = 'visible' | 'transparent' | 'overlay'
    interface WindowOptions {
      url?: string; center?: boolean; x?: number; y?: number; width?: number; height?: number
      minWidth?: number; minHeight?: number; maxWidth?: number; maxHeight?: number; resizable?: boolean
      title?: string; fullscreen?: boolean; focus?: boolean; transparent?: boolean; maximized?: boolean
      visible?: boolean; decorations?: boolean; alwaysOnTop?: boolean; skipTaskbar?: boolean
      parent?: string; theme?: Theme; titleBarStyle?: TitleBarStyle; [option: string]: unknown
    }
    interface DragDropPayload {
      type: 'enter' | 'over' | 'drop' | 'leave'
      paths?: string[]
      position?: { x: number; y: number }
    }

    /** Handed to an onCloseRequested handler; unless it calls preventDefault, the window is
     * then asked to be destroyed (a request this shell's permission table refuses). */
    class CloseRequestedEvent {
      constructor(envelope: { event: string; id: number })
      event: string
      id: number
      preventDefault(): void
      isPreventDefault(): boolean
    }

    /** Names of the two events of an object's own creation, which never leave the page. */
    type LocalEvent = 'shell://created' | 'shell://error'

    class Window {
      label: string
      /** Asks for a new window ("plugin:window|create"); "shell://created" or
       * "shell://error" follows on this object. */
      constructor(label: string, options?: WindowOptions)
      static getByLabel(label: string): Promise<Window | null>
      static getCurrent(): Window
      static getAll(): Promise<Window[]>
      listen<T>(event: string, handler: event.EventCallback<T>): Promise<UnlistenFn>
      once<T>(event: string, handler: event.EventCallback<T>): Promise<UnlistenFn>
      emit(event: string, payload?: unknown): Promise<void>
      emitTo(target: string | event.EventTarget, event: string, payload?: unknown): Promise<void>
      onCloseRequested(handler: (event: CloseRequestedEvent) => void | Promise<void>): Promise<UnlistenFn>
      onResized(handler: event.EventCallback<dpi.PhysicalSize>): Promise<UnlistenFn>
      onMoved(handler: event.EventCallback<dpi.PhysicalPosition>): Promise<UnlistenFn>
      onFocusChanged(handler: event.EventCallback<boolean>): Promise<UnlistenFn>
      onScaleChanged(handler: event.EventCallback<{ scaleFactor: number; size: { width: number; height: number } }>): Promise<UnlistenFn>
      onThemeChanged(handler: event.EventCallback<Theme>): Promise<UnlistenFn>
      onDragDropEvent(handler: event.EventCallback<DragDropPayload>): Promise<UnlistenFn>
      clearEffects(): Promise<void>

      // One method per command of the window family.
      getAllWindows(): Promise<Window[]>
      scaleFactor(): Promise<number>
      innerPosition(): Promise<dpi.PhysicalPosition>
      outerPosition(): Promise<dpi.PhysicalPosition>
      innerSize(): Promise<dpi.PhysicalSize>
      outerSize(): Promise<dpi.PhysicalSize>
      isFullscreen(): Promise<boolean>
      isMinimized(): Promise<boolean>
      isMaximized(): Promise<boolean>
      isFocused(): Promise<boolean>
      isDecorated(): Promise<boolean>
      isResizable(): Promise<boolean>
      isMaximizable(): Promise<boolean>
      isMinimizable(): Promise<boolean>
      isClosable(): Promise<boolean>
      isVisible(): Promise<boolean>
      isEnabled(): Promise<boolean>
      title(): Promise<string>
      currentMonitor(): Promise<Monitor | null>
      primaryMonitor(): Promise<Monitor | null>
      monitorFromPoint(x: number, y: number): Promise<Monitor | null>
      availableMonitors(): Promise<Monitor[]>
      cursorPosition(): Promise<dpi.PhysicalPosition>
      theme(): Promise<Theme | null>
      isAlwaysOnTop(): Promise<boolean>
      activityName(): Promise<string>
      sceneIdentifier(): Promise<string>
      internalToggleMaximize(): Promise<void>
      center(): Promise<void>
      close(): Promise<void>
      destroy(): Promise<void>
      hide(): Promise<void>
      maximize(): Promise<void>
      minimize(): Promise<void>
      requestUserAttention(requestType: UserAttentionType | null): Promise<void>
      setAlwaysOnBottom(alwaysOnBottom: boolean): Promise<void>
      setAlwaysOnTop(alwaysOnTop: boolean): Promise<void>
      setBackgroundColor(color: Color | null): Promise<void>
      setBadgeCount(count?: number | null): Promise<void>
      setBadgeLabel(label?: string | null): Promise<void>
      setClosable(closable: boolean): Promise<void>
      setContentProtected(protected_: boolean): Promise<void>
      setCursorGrab(grab: boolean): Promise<void>
      setCursorIcon(icon: CursorIcon): Promise<void>
      setCursorPosition(position: AnyPosition): Promise<void>
      setCursorVisible(visible: boolean): Promise<void>
      setDecorations(decorations: boolean): Promise<void>
      setEffects(effects: Effects): Promise<void>
      setEnabled(enabled: boolean): Promise<void>
      setFocus(): Promise<void>
      setFocusable(focusable: boolean): Promise<void>
      setFullscreen(fullscreen: boolean): Promise<void>
      setIcon(icon: image.ImageArgument): Promise<void>
      setIgnoreCursorEvents(ignore: boolean): Promise<void>
      setMaxSize(size: AnySize | null | undefined): Promise<void>
      setMaximizable(maximizable: boolean): Promise<void>
      setMinSize(size: AnySize | null | undefined): Promise<void>
      setMinimizable(minimizable: boolean): Promise<void>
      setOverlayIcon(icon?: image.ImageArgument): Promise<void>
      setPosition(position: AnyPosition): Promise<void>
      setProgressBar(state: ProgressBarState): Promise<void>
      setResizable(resizable: boolean): Promise<void>
      setShadow(enable: boolean): Promise<void>
      setSimpleFullscreen(fullscreen: boolean): Promise<void>
      setSize(size: AnySize): Promise<void>
      setSizeConstraints(constraints: SizeConstraints | null | undefined): Promise<void>
      setSkipTaskbar(skip: boolean): Promise<void>
      setTheme(theme?: Theme | null): Promise<void>
      setTitle(title: string): Promise<void>
      setTitleBarStyle(style: TitleBarStyle): Promise<void>
      setVisibleOnAllWorkspaces(visible: boolean): Promise<void>
      show(): Promise<void>
      startDragging(): Promise<void>
      startResizeDragging(direction: ResizeDirection): Promise<void>
      toggleMaximize(): Promise<void>
      unmaximize(): Promise<void>
      unminimize(): Promise<void>
    }
    /** The page's own window, from the bridge's metadata, without a call. */
    function getCurrentWindow(): Window
    function getAllWindows(): Promise<Window[]>
    function currentMonitor(): Promise<Monitor | null>
    function primaryMonitor(): Promise<Monitor | null>
    function monitorFromPoint(x: number, y: number): Promise<Monitor | null>
    function availableMonitors(): Promise<Monitor[]>
    function cursorPosition(): Promise<dpi.PhysicalPosition>
    const LogicalPosition: typeof dpi.LogicalPosition
    const LogicalSize: typeof dpi.LogicalSize
    const PhysicalPosition: typeof dpi.PhysicalPosition
    const PhysicalSize: typeof dpi.PhysicalSize
    const Position: typeof dpi.Position
    const Size: typeof dpi.Size
  }

  // ---- webview ------------------------------------------------------------------------
  namespace webview {
    interface WebviewOptions {
      url?: string; x?: number; y?: number; width?: number; height?: number; transparent?: boolean
      focus?: boolean; incognito?: boolean; userAgent?: string; zoomHotkeysEnabled?: boolean
      [option: string]: unknown
    }
    interface WebviewMethods {
      position(): Promise<dpi.PhysicalPosition>
      size(): Promise<dpi.PhysicalSize>
      internalToggleDevtools(): Promise<void>
      clearAllBrowsingData(): Promise<void>
      /** Refused by this shell's permission table. */
      print(): Promise<void>
      reparent(window: window.Window | string): Promise<void>
      setAutoResize(autoResize: boolean): Promise<void>
      setZoom(scaleFactor: number): Promise<void>
      getAllWebviews(): Promise<Webview[]>
    }
    class Webview {
      window: window.Window
      label: string
      /** Asks for a new web view in `window` ("plugin:webview|create_webview"). */
      constructor(window: window.Window, label: string, options?: WebviewOptions)
      static getByLabel(label: string): Promise<Webview | null>
      static getCurrent(): Webview
      static getAll(): Promise<Webview[]>
      listen<T>(event: string, handler: event.EventCallback<T>): Promise<UnlistenFn>
      once<T>(event: string, handler: event.EventCallback<T>): Promise<UnlistenFn>
      emit(event: string, payload?: unknown): Promise<void>
      emitTo(target: string | event.EventTarget, event: string, payload?: unknown): Promise<void>
      onDragDropEvent(handler: event.EventCallback<window.DragDropPayload>): Promise<UnlistenFn>
      close(): Promise<void>
      show(): Promise<void>
      hide(): Promise<void>
      setSize(size: AnySize): Promise<void>
      setPosition(position: AnyPosition): Promise<void>
      setFocus(): Promise<void>
      setBackgroundColor(color: window.Color | null): Promise<void>
    }
    interface Webview extends WebviewMethods {}
    function getCurrentWebview(): Webview
    function getAllWebviews(): Promise<Webview[]>
  }

  // ---- webviewWindow ------------------------------------------------------------------
  namespace webviewWindow {
    /** A window holding one web view of the same label: every Window method, and the
     * web view's methods whose names do not clash with the window's. */
    class WebviewWindow extends window.Window {
      /** Asks for a new window with its web view ("plugin:webview|create_webview_window"). */
      constructor(label: string, options?: window.WindowOptions & webview.WebviewOptions)
      static getByLabel(label: string): Promise<WebviewWindow | null>
      static getCurrent(): WebviewWindow
      static getAll(): Promise<WebviewWindow[]>
      window: WebviewWindow
    }
    interface WebviewWindow extends webview.WebviewMethods {}
    function getCurrentWebviewWindow(): WebviewWindow
    function getAllWebviewWindows(): Promise<WebviewWindow[]>
  }

  // ---- mocks --------------------------------------------------------------------------
  /** Testing aids; the bridge's members are read-only here, so each throws a TypeError. */
  namespace mocks {
    function mockIPC(handler: (cmd: string, args?: unknown) => unknown): never
    function mockWindows(current: string, ...additionalWindows: string[]): never
    function mockConvertFileSrc(osName: string): never
    function clearMocks(): never
  }

  // ---- deepLink, log, opener ----------------------------------------------------------
  interface DeepLink {
    getCurrent(): Promise<string[] | null>
    onOpenUrl(handler: (urls: string[]) => void): Promise<UnlistenFn>
    register(protocol: string): Promise<void>
    unregister(protocol: string): Promise<void>
    isRegistered(protocol: string): Promise<boolean>
  }
  interface LogOptions {
    file?: string
    line?: number
    location?: string
    keyValues?: Record<string, string | undefined>
  }
  interface Log {
    /** Every call is refused: this shell has no log component and grants no log command. */
    trace(message: string, options?: LogOptions): Promise<void>
    debug(message: string, options?: LogOptions): Promise<void>
    info(message: string, options?: LogOptions): Promise<void>
    warn(message: string, options?: LogOptions): Promise<void>
    error(message: string, options?: LogOptions): Promise<void>
    attachLogger(handler: (record: { level: 1 | 2 | 3 | 4 | 5; message: string }) => void): Promise<UnlistenFn>
    attachConsole(): Promise<UnlistenFn>
    readonly LogLevel: { readonly Trace: 1; readonly Debug: 2; readonly Info: 3; readonly Warn: 4; readonly Error: 5 }
  }
  interface Opener {
    openUrl(url: string | URL, openWith?: string): Promise<void>
    openPath(path: string, openWith?: string): Promise<void>
    revealItemInDir(path: string | string[]): Promise<unknown>
  }

  interface Api {
    readonly core: typeof core
    readonly app: typeof app
    readonly dpi: typeof dpi
    readonly event: typeof event
    readonly image: typeof image
    readonly menu: typeof menu
    readonly path: typeof path
    readonly tray: typeof tray
    readonly webview: typeof webview
    readonly webviewWindow: typeof webviewWindow
    readonly window: typeof window
    readonly mocks: typeof mocks
    readonly deepLink: DeepLink
    readonly log: Log
    readonly opener: Opener
  }
}

interface Window {
  /** Present in the shell's main window (not in frames); an ordinary, replaceable global. */
  __SHELL__: Shell.Api
  readonly __SHELL_PLUGIN_DEEP_LINK__: Shell.DeepLink
  readonly __SHELL_PLUGIN_LOG__: Shell.Log
  readonly __SHELL_PLUGIN_OPENER__: Shell.Opener
  readonly isShell?: boolean
}
declare var __SHELL__: Shell.Api
