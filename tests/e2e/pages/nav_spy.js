// Loaded first by the pages of the hostile-navigation walk. Catches anything that reaches
// this document of a reply meant for another one: a reply script runs the page's callback
// through Map.prototype.get, and a large one goes through JSON.parse first.
;(() => {
  const leaks = []
  const stringify = JSON.stringify
  const note = (where, value) => {
    let text = ''
    try {
      text = typeof value === 'string' ? value : stringify(value)
    } catch {}
    if (typeof text === 'string' && text.includes('SECRET')) leaks.push(where)
  }
  const parse = JSON.parse
  JSON.parse = function (text, reviver) {
    note('JSON.parse', text)
    return parse(text, reviver)
  }
  const get = Map.prototype.get
  Map.prototype.get = function (key) {
    const found = get.call(this, key)
    if (found !== undefined || typeof key !== 'number') return found
    return (data) => note('callback', data)
  }
  window.navSpy = Object.freeze({ leaks: () => leaks.slice() })
})()
