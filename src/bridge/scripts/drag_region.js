// Elements marked with data-shell-drag-region move the window like a title bar: pressing
// starts a native drag, a double click toggles the maximised state. Values: "" or "true"
// marks the element itself, "deep" the element and everything inside it, "false" opts out.
const osName = __TEMPLATE_os_name__
const ATTRIBUTE = 'data-shell-drag-region'
const CLICKABLE_TAGS = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY'])
const CLICKABLE_ROLES = new Set(['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option'])

function isClickable(element) {
  if (CLICKABLE_TAGS.has(element.tagName)) return true
  const editable = element.getAttribute('contenteditable')
  if (editable !== null && editable !== 'false') return true
  const tabIndex = element.getAttribute('tabindex')
  if (tabIndex !== null && tabIndex !== '-1') return true
  const role = element.getAttribute('role')
  return role !== null && CLICKABLE_ROLES.has(role)
}

// Walks from the target outwards, through shadow roots, deciding at the first element
// that either is clickable or says something about dragging.
function isDragRegion(event) {
  for (const node of event.composedPath()) {
    if (!(node instanceof HTMLElement)) continue
    const value = node.getAttribute(ATTRIBUTE)
    if (value === null) {
      if (isClickable(node)) return false
      continue
    }
    if (value === 'false') return false
    if (value === 'deep') return true
    if (value === '' || value === 'true') return node === event.target
  }
  return false
}

function invoke(command) {
  // Not awaited: a refusal shows only as an unhandled rejection.
  window.__SHELL_INTERNALS__.invoke(command)
}

let pressX = 0
let pressY = 0

document.addEventListener('mousedown', (event) => {
  if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2) || !isDragRegion(event)) return
  if (event.detail === 2) {
    if (osName === 'macos') {
      // The toggle waits for the button to come up where it went down.
      pressX = event.clientX
      pressY = event.clientY
    } else {
      invoke('plugin:window|internal_toggle_maximize')
    }
    return
  }
  event.preventDefault()
  event.stopImmediatePropagation()
  invoke('plugin:window|start_dragging')
})

document.addEventListener('mouseup', (event) => {
  if (osName !== 'macos') return
  if (event.button !== 0 || event.detail !== 2) return
  if (event.clientX !== pressX || event.clientY !== pressY || !isDragRegion(event)) return
  invoke('plugin:window|internal_toggle_maximize')
})
