// `image`: images held in native memory for menus and icons.
class Image extends Resource {
  static async new(rgba, width, height) {
    return new Image(await invoke('plugin:image|new', { rgba: transformImage(rgba), width, height }))
  }
  static async fromBytes(bytes) {
    return new Image(await invoke('plugin:image|from_bytes', { bytes: transformImage(bytes) }))
  }
  static async fromPath(path) {
    return new Image(await invoke('plugin:image|from_path', { path }))
  }
  async rgba() {
    return new Uint8Array(await invoke('plugin:image|rgba', { rid: this.rid }))
  }
  async size() {
    return invoke('plugin:image|size', { rid: this.rid })
  }
}

// An image argument as the commands take it: an Image becomes its resource id, bytes a
// plain array; paths, ids, {rgba, width, height} objects and null pass unchanged.
function transformImage(image) {
  if (image === null || image === undefined) return null
  if (image instanceof Image) return image.rid
  if (image instanceof ArrayBuffer) return Array.from(new Uint8Array(image))
  if (ArrayBuffer.isView(image)) return Array.from(new Uint8Array(image.buffer, image.byteOffset, image.byteLength))
  if (typeof image === 'object' && !Array.isArray(image) && 'rgba' in image) {
    return { ...image, rgba: transformImage(image.rgba) }
  }
  return image
}

const image = Object.freeze({ Image, transformImage })
