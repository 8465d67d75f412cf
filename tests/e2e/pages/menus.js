// Menus the page builds in the real engine: a menu bar of its own with a plain item (with
// a keyboard shortcut) and a check item, and a context menu shown where the user
// right-clicks a task, or at the pointer. Every pick is reported with the item's id.
;(async () => {
  const { Menu, Submenu, MenuItem, CheckMenuItem } = window.__SHELL__.menu
  const { LogicalPosition } = window.__SHELL__.dpi

  let picks = 0
  let done = null
  async function heard(id) {
    picks += 1
    const checked = id === 'done' ? await done.isChecked() : null
    e2e.report('menu-pick', { id, picks, checked })
  }

  try {
    const add = await MenuItem.new({ id: 'add', text: 'Add task', accelerator: 'CmdOrCtrl+Shift+K', action: heard })
    done = await CheckMenuItem.new({ id: 'done', text: 'Show done', checked: true, action: heard })
    const tasks = await Submenu.new({ text: 'Tasks', items: [add, done] })
    const bar = await Menu.new({ items: [tasks] })
    const previous = await bar.setAsAppMenu()

    const context = await Menu.new({
      items: [
        { id: 'open', text: 'Open task', action: heard },
        { id: 'delete', text: 'Delete task', action: heard },
      ],
    })
    const first = document.getElementById('first')
    const second = document.getElementById('second')
    first.addEventListener('contextmenu', (event) => {
      event.preventDefault()
      context.popup(new LogicalPosition(event.clientX, event.clientY)).catch((error) => e2e.report('page-error', `${error}`))
    })
    second.addEventListener('contextmenu', (event) => {
      event.preventDefault()
      context.popup().catch((error) => e2e.report('page-error', `${error}`))
    })

    const box = (element) => {
      const rect = element.getBoundingClientRect()
      return { x: Math.round(rect.left + 20), y: Math.round(rect.top + 20) }
    }
    e2e.report('menus-ready', {
      replacedDefault: previous !== null && (await previous.items()).length === 6,
      first: box(first),
      second: box(second),
      innerHeight: window.innerHeight,
      devicePixelRatio: window.devicePixelRatio,
    })
  } catch (error) {
    e2e.report('page-error', `menus: ${error}`)
  }
})()
