// `dpi`: positions and sizes in logical (points) or physical (pixels) units. A bare value
// serialises as its numbers; the `Position` and `Size` wrappers tag it with its unit, as
// the commands that take a position or size expect it.
class LogicalSize {
  type = 'Logical'
  constructor(width, height) {
    this.width = width
    this.height = height
  }
  toPhysical(scaleFactor) {
    return new PhysicalSize(this.width * scaleFactor, this.height * scaleFactor)
  }
  __SHELL_TO_IPC_KEY__() {
    return { width: this.width, height: this.height }
  }
  toJSON() {
    return this.__SHELL_TO_IPC_KEY__()
  }
}

class PhysicalSize {
  type = 'Physical'
  constructor(width, height) {
    this.width = width
    this.height = height
  }
  toLogical(scaleFactor) {
    return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor)
  }
  __SHELL_TO_IPC_KEY__() {
    return { width: this.width, height: this.height }
  }
  toJSON() {
    return this.__SHELL_TO_IPC_KEY__()
  }
}

class Size {
  constructor(size) {
    this.size = size
  }
  toLogical(scaleFactor) {
    return this.size instanceof LogicalSize ? this.size : this.size.toLogical(scaleFactor)
  }
  toPhysical(scaleFactor) {
    return this.size instanceof PhysicalSize ? this.size : this.size.toPhysical(scaleFactor)
  }
  __SHELL_TO_IPC_KEY__() {
    return { [this.size.type]: this.size.__SHELL_TO_IPC_KEY__() }
  }
  toJSON() {
    return this.__SHELL_TO_IPC_KEY__()
  }
}

class LogicalPosition {
  type = 'Logical'
  constructor(x, y) {
    this.x = x
    this.y = y
  }
  toPhysical(scaleFactor) {
    return new PhysicalPosition(this.x * scaleFactor, this.y * scaleFactor)
  }
  __SHELL_TO_IPC_KEY__() {
    return { x: this.x, y: this.y }
  }
  toJSON() {
    return this.__SHELL_TO_IPC_KEY__()
  }
}

class PhysicalPosition {
  type = 'Physical'
  constructor(x, y) {
    this.x = x
    this.y = y
  }
  toLogical(scaleFactor) {
    return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor)
  }
  __SHELL_TO_IPC_KEY__() {
    return { x: this.x, y: this.y }
  }
  toJSON() {
    return this.__SHELL_TO_IPC_KEY__()
  }
}

class Position {
  constructor(position) {
    this.position = position
  }
  toLogical(scaleFactor) {
    return this.position instanceof LogicalPosition ? this.position : this.position.toLogical(scaleFactor)
  }
  toPhysical(scaleFactor) {
    return this.position instanceof PhysicalPosition ? this.position : this.position.toPhysical(scaleFactor)
  }
  __SHELL_TO_IPC_KEY__() {
    return { [this.position.type]: this.position.__SHELL_TO_IPC_KEY__() }
  }
  toJSON() {
    return this.__SHELL_TO_IPC_KEY__()
  }
}

// Wrappers accept either a bare value or one already wrapped; null stays null.
function taggedSize(size) {
  if (size === null || size === undefined) return null
  return size instanceof Size ? size : new Size(size)
}

function taggedPosition(position) {
  if (position === null || position === undefined) return null
  return position instanceof Position ? position : new Position(position)
}

const dpi = Object.freeze({ LogicalPosition, LogicalSize, PhysicalPosition, PhysicalSize, Position, Size })
