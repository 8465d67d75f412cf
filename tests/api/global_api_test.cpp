// The global API library in JavaScriptCore, with a recording stand-in for the bridge: which
// command and which argument object every member sends, the shape of `__SHELL__`, and that
// the window and web-view objects reach every command of their families' manifests.
#include <gtest/gtest.h>

#include <jsc/jsc.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include "api/global_api.h"
#include "context/permissions/manifests.h"

namespace {

namespace json = boost::json;

// The little of a page that the library uses. `invoke` records each call as
// [command, arguments as JSON] and answers from `__replies` (a value, or {reject: value});
// callbacks are numbered from 1 and kept so a test can fire them (`__fire`).
constexpr std::string_view kPagePrelude = R"js(
var window = globalThis
var __calls = []
var __replies = {}
var __callbacks = new Map()
var __nextCallback = 1
function __fire(id, data) { __callbacks.get(id)(data) }
;(function () {
  const internals = {}
  const members = {
    invoke(cmd, args = {}) {
      __calls.push([cmd, JSON.parse(JSON.stringify(args))])
      const reply = __replies[cmd]
      if (reply && typeof reply === 'object' && 'reject' in reply) return Promise.reject(reply.reject)
      return Promise.resolve(reply === undefined ? null : reply)
    },
    transformCallback(callback) {
      const id = __nextCallback++
      __callbacks.set(id, callback)
      return id
    },
    unregisterCallback(id) { __callbacks.delete(id) },
    convertFileSrc(path, protocol = 'asset') { return protocol + '://localhost/' + encodeURIComponent(path) },
    metadata: { currentWindow: { label: 'main' }, currentWebview: { label: 'main' } },
    plugins: { path: { sep: '/', delimiter: ':' } },
  }
  for (const [name, value] of Object.entries(members)) Object.defineProperty(internals, name, { value })
  Object.defineProperty(window, '__SHELL_INTERNALS__', { value: internals })
  Object.defineProperty(window, 'isShell', { value: true })
  Object.defineProperty(window, '__SHELL_EVENT_PLUGIN_INTERNALS__', {
    value: { unregisterListener(event, id) { __calls.push(['unregisterListener', [event, id]]) } },
  })
})()
)js";

// Each Page owns one fresh JavaScriptCore context that holds the recording prelude and, normally,
// the library. Tests drive it only through run and its wrappers, and read the recording back with
// calls. The prelude's state lives in that context, so rows that share a Page must call reset
// between them, or earlier calls and callback numbers leak into the next comparison.
class Page {
 public:
  // The prelude runs before the library scripts because it defines the internals objects the
  // library uses. Passing false stops after the prelude, so a test can load a chosen subset of the
  // scripts itself.
  explicit Page(bool with_library = true) : context_(jsc_context_new()) {
    must_run(kPagePrelude);
    if (!with_library) return;
    for (const auto& script : tarvelo::api::global_api_scripts()) must_run(script);
  }
  // Releases the one reference taken by jsc_context_new; copying is deleted so two Pages can never
  // release the same context twice.
  ~Page() { g_object_unref(context_); }
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // Runs a script; its completion value as JSON, or "exception: …". Promise jobs have run
  // when it returns.
  std::string run(std::string_view script) {
    // The length is passed explicitly, so a string_view that is not NUL-terminated is read only up
    // to its size.
    JSCValue* value = jsc_context_evaluate(context_, script.data(), static_cast<gssize>(script.size()));
    std::string out;
    // A pending exception takes precedence over the returned value and is cleared afterwards, so
    // the next script on this context does not see it. A throwing script such as "throw 1" yields
    // "exception: " followed by the engine's report.
    if (JSCException* exception = jsc_context_get_exception(context_)) {
      char* report = jsc_exception_report(exception);
      out = std::string("exception: ") + report;
      g_free(report);
      jsc_context_clear_exception(context_);
    } else if (jsc_value_is_undefined(value)) {
      out = "undefined";
    } else {
      // Indentation 0 gives compact JSON, matching the compact strings the tests compare against;
      // a null result from the conversion is reported as "undefined" as well.
      char* text = jsc_value_to_json(value, 0);
      out = text ? text : "undefined";
      g_free(text);
    }
    // The value is released on every path, including the exception path where its content was
    // never read.
    g_object_unref(value);
    return out;
  }

  // Meant for setup scripts: a thrown exception is a fatal assertion here. Only the first 200
  // characters of the script are printed, so a whole library script does not flood the failure
  // message.
  void must_run(std::string_view script) {
    std::string out = run(script);
    ASSERT_FALSE(out.starts_with("exception: ")) << out << "\nin: " << script.substr(0, 200);
  }

  // Unlike must_run, the failure here is non-fatal, and an exception or undefined comes back as a
  // JSON null. The caller's comparison still runs and shows "null" against the expected text.
  json::value eval(std::string_view script) {
    std::string out = run(script);
    EXPECT_FALSE(out.starts_with("exception: ")) << out << "\nin: " << script;
    if (out.starts_with("exception: ") || out == "undefined") return nullptr;
    return json::parse(out);
  }

  // The recorded [command, arguments] pairs in the order invoke saw them; a member that sends
  // nothing leaves "[]".
  json::value calls() { return eval("__calls"); }
  // Resetting __nextCallback to 1 lets expected rows name handler 1 and "__CHANNEL__:1" no matter
  // how many callbacks earlier rows created; clearing __callbacks drops their handlers too.
  void reset() { must_run("__calls = []; __replies = {}; __callbacks.clear(); __nextCallback = 1"); }

 private:
  JSCContext* context_;
};

// A row of the member table: the call is run with __replies set first, and the expected text is
// compared against everything the call recorded, including calls made later in promise chains.
struct Case {
  std::string_view call;     // a script using S = __SHELL__; promises are left to settle
  std::string_view replies;  // __replies for this call, JSON
  std::string_view expected; // the recorded calls, JSON
};

// One row per member (or per shape of its arguments), with the naming rule's exceptions.
const Case kCases[] = {
    // core
    {"S.core.invoke('plugin:x|y', {a: 1})", "{}", R"([["plugin:x|y",{"a":1}]])"},
    {"new S.core.Resource(7).close()", "{}", R"([["plugin:resources|close",{"rid":7}]])"},
    {"S.core.addPluginListener('app', 'back-button', () => {})", R"({"plugin:app|register_listener":{"reject":"no"}})",
     R"([["plugin:app|register_listener",{"event":"back-button","handler":"__CHANNEL__:1"}],
         ["plugin:app|registerListener",{"event":"back-button","handler":"__CHANNEL__:1"}]])"},
    {"new S.core.PluginListener('app', 'back-button', 5).unregister()", "{}",
     R"([["plugin:app|remove_listener",{"event":"back-button","channelId":5}]])"},
    {"S.core.checkPermissions('camera')", "{}", R"([["plugin:camera|check_permissions",{}]])"},
    {"S.core.requestPermissions('camera')", "{}", R"([["plugin:camera|request_permissions",{}]])"},
    // app
    {"S.app.getName()", "{}", R"([["plugin:app|name",{}]])"},
    {"S.app.getVersion()", "{}", R"([["plugin:app|version",{}]])"},
    {"S.app.getShellVersion()", "{}", R"([["plugin:app|shell_version",{}]])"},
    {"S.app.getIdentifier()", "{}", R"([["plugin:app|identifier",{}]])"},
    {"S.app.getBundleType()", "{}", R"([["plugin:app|bundle_type",{}]])"},
    {"S.app.show()", "{}", R"([["plugin:app|app_show",{}]])"},
    {"S.app.hide()", "{}", R"([["plugin:app|app_hide",{}]])"},
    {"S.app.setTheme('dark')", "{}", R"([["plugin:app|set_app_theme",{"theme":"dark"}]])"},
    {"S.app.setDockVisibility(false)", "{}", R"([["plugin:app|set_dock_visibility",{"visible":false}]])"},
    {"S.app.defaultWindowIcon()", "{}", R"([["plugin:app|default_window_icon",{}]])"},
    {"S.app.fetchDataStoreIdentifiers()", "{}", R"([["plugin:app|fetch_data_store_identifiers",{}]])"},
    {"S.app.removeDataStore([1, 2])", "{}", R"([["plugin:app|remove_data_store",{"uuid":[1,2]}]])"},
    {"S.app.supportsMultipleWindows()", "{}", R"([["plugin:app|supports_multiple_windows",{}]])"},
    {"S.app.onBackButtonPress(() => {})", "{}",
     R"([["plugin:app|register_listener",{"event":"back-button","handler":"__CHANNEL__:1"}]])"},
    // event
    {"S.event.listen('e2', () => {})", "{}",
     R"([["plugin:event|listen",{"event":"e2","target":{"kind":"Any"},"handler":1}]])"},
    {"S.event.listen('e2', () => {}, {target: 'main'})", "{}",
     R"([["plugin:event|listen",{"event":"e2","target":{"kind":"AnyLabel","label":"main"},"handler":1}]])"},
    {"S.event.listen('e2', () => {}, {target: {kind: 'App'}})", "{}",
     R"([["plugin:event|listen",{"event":"e2","target":{"kind":"App"},"handler":1}]])"},
    {"S.event.listen('e2', () => {}).then((stop) => stop())", R"({"plugin:event|listen":9})",
     R"([["plugin:event|listen",{"event":"e2","target":{"kind":"Any"},"handler":1}],
         ["unregisterListener",["e2",9]],["plugin:event|unlisten",{"event":"e2","eventId":9}]])"},
    {"S.event.once('e2', () => {}).then(() => __fire(1, {event: 'e2', id: 4, payload: null}))", "{}",
     R"([["plugin:event|listen",{"event":"e2","target":{"kind":"Any"},"handler":1}],
         ["unregisterListener",["e2",4]],["plugin:event|unlisten",{"event":"e2","eventId":4}]])"},
    {"S.event.emit('e2', {n: 1})", "{}", R"([["plugin:event|emit",{"event":"e2","payload":{"n":1}}]])"},
    {"S.event.emitTo('main', 'e2', 2)", "{}",
     R"([["plugin:event|emit_to",{"target":{"kind":"AnyLabel","label":"main"},"event":"e2","payload":2}]])"},
    {"S.event.emitTo({kind: 'Window', label: 'main'}, 'e2')", "{}",
     R"([["plugin:event|emit_to",{"target":{"kind":"Window","label":"main"},"event":"e2"}]])"},
    // image
    {"S.image.Image.new([1, 2, 3, 4], 1, 1)", "{}",
     R"([["plugin:image|new",{"rgba":[1,2,3,4],"width":1,"height":1}]])"},
    {"S.image.Image.new(new Uint8Array([9, 8]), 2, 1)", "{}",
     R"([["plugin:image|new",{"rgba":[9,8],"width":2,"height":1}]])"},
    {"S.image.Image.fromBytes(new Uint8Array([1]).buffer)", "{}", R"([["plugin:image|from_bytes",{"bytes":[1]}]])"},
    {"S.image.Image.fromPath('/a.png')", "{}", R"([["plugin:image|from_path",{"path":"/a.png"}]])"},
    {"new S.image.Image(3).rgba()", "[]", R"([["plugin:image|rgba",{"rid":3}]])"},
    {"new S.image.Image(3).size()", "{}", R"([["plugin:image|size",{"rid":3}]])"},
    // menu
    {"S.menu.MenuItem.new({id: 'a', text: 'A', action: () => {}})", R"({"plugin:menu|new":[5,"a"]})",
     R"([["plugin:menu|new",{"kind":"MenuItem","handler":"__CHANNEL__:1","options":{"id":"a","text":"A"}}]])"},
    {"S.menu.Menu.new({items: [new S.menu.MenuItem(5, 'a'), {text: 'B', action: () => {}}]})",
     R"({"plugin:menu|new":[6,"m"]})",
     R"([["plugin:menu|new",{"kind":"Menu","handler":"__CHANNEL__:1",
          "options":{"items":[[5,"MenuItem"],{"text":"B","handler":"__CHANNEL__:2"}]}}]])"},
    {"S.menu.PredefinedMenuItem.new({item: 'Separator'})", R"({"plugin:menu|new":[5,"s"]})",
     R"([["plugin:menu|new",{"kind":"Predefined","handler":"__CHANNEL__:1","options":{"item":"Separator"}}]])"},
    {"S.menu.IconMenuItem.new({text: 'I', icon: new S.image.Image(4)})", R"({"plugin:menu|new":[5,"i"]})",
     R"([["plugin:menu|new",{"kind":"Icon","handler":"__CHANNEL__:1","options":{"text":"I","icon":4}}]])"},
    {"S.menu.Menu.default()", R"({"plugin:menu|create_default":[1,"d"]})", R"([["plugin:menu|create_default",{}]])"},
    {"new S.menu.Menu(4, 'm').append(new S.menu.MenuItem(5, 'a'))", "{}",
     R"([["plugin:menu|append",{"rid":4,"kind":"Menu","items":[[5,"MenuItem"]]}]])"},
    {"new S.menu.Submenu(4, 'm').prepend([new S.menu.CheckMenuItem(5, 'c')])", "{}",
     R"([["plugin:menu|prepend",{"rid":4,"kind":"Submenu","items":[[5,"Check"]]}]])"},
    {"new S.menu.Menu(4, 'm').insert([new S.menu.MenuItem(5, 'a')], 2)", "{}",
     R"([["plugin:menu|insert",{"rid":4,"kind":"Menu","items":[[5,"MenuItem"]],"position":2}]])"},
    {"new S.menu.Menu(4, 'm').remove(new S.menu.MenuItem(5, 'a'))", "{}",
     R"([["plugin:menu|remove",{"rid":4,"kind":"Menu","item":[5,"MenuItem"]}]])"},
    {"new S.menu.Menu(4, 'm').removeAt(0)", "{}", R"([["plugin:menu|remove_at",{"rid":4,"kind":"Menu","position":0}]])"},
    {"new S.menu.Menu(4, 'm').items()", "{}", R"([["plugin:menu|items",{"rid":4,"kind":"Menu"}]])"},
    {"new S.menu.Menu(4, 'm').get('a')", "{}", R"([["plugin:menu|get",{"rid":4,"kind":"Menu","id":"a"}]])"},
    {"new S.menu.Menu(4, 'm').popup(new S.dpi.LogicalPosition(1, 2), S.window.getCurrentWindow())", "{}",
     R"([["plugin:menu|popup",{"rid":4,"kind":"Menu","window":"main","at":{"Logical":{"x":1,"y":2}}}]])"},
    {"new S.menu.Menu(4, 'm').popup()", "{}",
     R"([["plugin:menu|popup",{"rid":4,"kind":"Menu","window":null,"at":null}]])"},
    {"new S.menu.Menu(4, 'm').setAsAppMenu()", "{}", R"([["plugin:menu|set_as_app_menu",{"rid":4}]])"},
    {"new S.menu.Menu(4, 'm').setAsWindowMenu()", "{}",
     R"([["plugin:menu|set_as_window_menu",{"rid":4,"window":null}]])"},
    {"new S.menu.Submenu(4, 'm').setAsWindowsMenuForNSApp()", "{}",
     R"([["plugin:menu|set_as_windows_menu_for_nsapp",{"rid":4}]])"},
    {"new S.menu.Submenu(4, 'm').setAsHelpMenuForNSApp()", "{}",
     R"([["plugin:menu|set_as_help_menu_for_nsapp",{"rid":4}]])"},
    {"new S.menu.MenuItem(5, 'a').text()", "{}", R"([["plugin:menu|text",{"rid":5,"kind":"MenuItem"}]])"},
    {"new S.menu.MenuItem(5, 'a').setText('B')", "{}",
     R"([["plugin:menu|set_text",{"rid":5,"kind":"MenuItem","text":"B"}]])"},
    {"new S.menu.MenuItem(5, 'a').isEnabled()", "{}", R"([["plugin:menu|is_enabled",{"rid":5,"kind":"MenuItem"}]])"},
    {"new S.menu.MenuItem(5, 'a').setEnabled(false)", "{}",
     R"([["plugin:menu|set_enabled",{"rid":5,"kind":"MenuItem","enabled":false}]])"},
    {"new S.menu.MenuItem(5, 'a').setAccelerator('CmdOrCtrl+K')", "{}",
     R"([["plugin:menu|set_accelerator",{"rid":5,"kind":"MenuItem","accelerator":"CmdOrCtrl+K"}]])"},
    {"new S.menu.CheckMenuItem(5, 'c').isChecked()", "{}", R"([["plugin:menu|is_checked",{"rid":5}]])"},
    {"new S.menu.CheckMenuItem(5, 'c').setChecked(true)", "{}",
     R"([["plugin:menu|set_checked",{"rid":5,"checked":true}]])"},
    {"new S.menu.IconMenuItem(5, 'i').setIcon(S.menu.NativeIcon.Add)", "{}",
     R"([["plugin:menu|set_icon",{"rid":5,"kind":"Icon","icon":"Add"}]])"},
    {"new S.menu.Submenu(5, 's').setIcon(null)", "{}",
     R"([["plugin:menu|set_icon",{"rid":5,"kind":"Submenu","icon":null}]])"},
    // path
    {"S.path.appDataDir()", "{}", R"([["plugin:path|resolve_directory",{"directory":14}]])"},
    {"S.path.resolveResource('../x')", "{}",
     R"([["plugin:path|resolve_directory",{"directory":11,"path":"../x"}]])"},
    {"S.path.resolve('/tmp', 'x')", "{}", R"([["plugin:path|resolve",{"paths":["/tmp","x"]}]])"},
    {"S.path.join('a', 'b/')", "{}", R"([["plugin:path|join",{"paths":["a","b/"]}]])"},
    {"S.path.normalize('a/./b')", "{}", R"([["plugin:path|normalize",{"path":"a/./b"}]])"},
    {"S.path.dirname('/a/b')", "{}", R"([["plugin:path|dirname",{"path":"/a/b"}]])"},
    {"S.path.extname('/a/b.txt')", "{}", R"([["plugin:path|extname",{"path":"/a/b.txt"}]])"},
    {"S.path.basename('/a/b.txt', '.txt')", "{}", R"([["plugin:path|basename",{"path":"/a/b.txt","ext":".txt"}]])"},
    {"S.path.isAbsolute('/a')", "{}", R"([["plugin:path|is_absolute",{"path":"/a"}]])"},
    {"[S.path.sep(), S.path.delimiter()]", "{}", "[]"},
    // tray
    {"S.tray.TrayIcon.new({tooltip: 't', icon: new S.image.Image(2), menu: new S.menu.Menu(4, 'm')})", "{}",
     R"([["plugin:tray|new",{"options":{"tooltip":"t","icon":2,"menu":[4,"Menu"]},"handler":"__CHANNEL__:1"}]])"},
    {"S.tray.TrayIcon.getById('t')", "{}", R"([["plugin:tray|get_by_id",{"id":"t"}]])"},
    {"S.tray.TrayIcon.removeById('t')", "{}", R"([["plugin:tray|remove_by_id",{"id":"t"}]])"},
    {"new S.tray.TrayIcon(3, 't').setIcon(new S.image.Image(2))", "{}", R"([["plugin:tray|set_icon",{"rid":3,"icon":2}]])"},
    {"new S.tray.TrayIcon(3, 't').setMenu(null)", "{}", R"([["plugin:tray|set_menu",{"rid":3,"menu":null}]])"},
    {"new S.tray.TrayIcon(3, 't').setTooltip('x')", "{}", R"([["plugin:tray|set_tooltip",{"rid":3,"tooltip":"x"}]])"},
    {"new S.tray.TrayIcon(3, 't').setTitle('x')", "{}", R"([["plugin:tray|set_title",{"rid":3,"title":"x"}]])"},
    {"new S.tray.TrayIcon(3, 't').setVisible(true)", "{}", R"([["plugin:tray|set_visible",{"rid":3,"visible":true}]])"},
    {"new S.tray.TrayIcon(3, 't').setTempDirPath('/t')", "{}",
     R"([["plugin:tray|set_temp_dir_path",{"rid":3,"path":"/t"}]])"},
    {"new S.tray.TrayIcon(3, 't').setIconAsTemplate(true)", "{}",
     R"([["plugin:tray|set_icon_as_template",{"rid":3,"asTemplate":true}]])"},
    {"new S.tray.TrayIcon(3, 't').setIconWithAsTemplate(2, false)", "{}",
     R"([["plugin:tray|set_icon_with_as_template",{"rid":3,"icon":2,"asTemplate":false}]])"},
    {"new S.tray.TrayIcon(3, 't').setMenuOnLeftClick(true)", "{}",
     R"([["plugin:tray|set_show_menu_on_left_click",{"rid":3,"onLeft":true}]])"},
    {"new S.tray.TrayIcon(3, 't').setShowMenuOnLeftClick(false)", "{}",
     R"([["plugin:tray|set_show_menu_on_left_click",{"rid":3,"onLeft":false}]])"},
    // window
    {"new S.window.Window('w2', {title: 'T'})", "{}", R"([["plugin:window|create",{"options":{"title":"T","label":"w2"}}]])"},
    {"S.window.getCurrentWindow()", "{}", "[]"},
    {"S.window.getCurrentWindow().isMaximized()", "{}", R"([["plugin:window|is_maximized",{"label":"main"}]])"},
    {"S.window.getCurrentWindow().setSize(new S.dpi.LogicalSize(3, 4))", "{}",
     R"([["plugin:window|set_size",{"label":"main","value":{"Logical":{"width":3,"height":4}}}]])"},
    {"S.window.getCurrentWindow().setPosition(new S.dpi.Position(new S.dpi.PhysicalPosition(5, 6)))", "{}",
     R"([["plugin:window|set_position",{"label":"main","value":{"Physical":{"x":5,"y":6}}}]])"},
    {"S.window.getCurrentWindow().setMinSize(null)", "{}", R"([["plugin:window|set_min_size",{"label":"main","value":null}]])"},
    {"S.window.getCurrentWindow().setIcon(new S.image.Image(2))", "{}",
     R"([["plugin:window|set_icon",{"label":"main","value":2}]])"},
    {"S.window.getCurrentWindow().setTitle('T')", "{}", R"([["plugin:window|set_title",{"label":"main","value":"T"}]])"},
    {"S.window.getCurrentWindow().clearEffects()", "{}", R"([["plugin:window|set_effects",{"label":"main","value":null}]])"},
    {"S.window.getCurrentWindow().listen('e2', () => {})", "{}",
     R"([["plugin:event|listen",{"event":"e2","target":{"kind":"Window","label":"main"},"handler":1}]])"},
    {"S.window.getCurrentWindow().emit('e2', 1)", "{}",
     R"([["plugin:event|emit_to",{"target":{"kind":"Window","label":"main"},"event":"e2","payload":1}]])"},
    {"S.window.getCurrentWindow().emitTo('other', 'e2', 1)", "{}",
     R"([["plugin:event|emit_to",{"target":{"kind":"AnyLabel","label":"other"},"event":"e2","payload":1}]])"},
    {"S.window.getCurrentWindow().emit('shell://created')", "{}", "[]"},
    {"S.window.getAllWindows()", R"({"plugin:window|get_all_windows":["main"]})", R"([["plugin:window|get_all_windows",{}]])"},
    {"S.window.currentMonitor()", "{}", R"([["plugin:window|current_monitor",{}]])"},
    {"S.window.primaryMonitor()", "{}", R"([["plugin:window|primary_monitor",{}]])"},
    {"S.window.monitorFromPoint(1, 2)", "{}", R"([["plugin:window|monitor_from_point",{"x":1,"y":2}]])"},
    {"S.window.availableMonitors()", "[]", R"([["plugin:window|available_monitors",{}]])"},
    {"S.window.cursorPosition()", R"({"plugin:window|cursor_position":{"x":1.5,"y":2}})",
     R"([["plugin:window|cursor_position",{}]])"},
    // webview
    {"new S.webview.Webview(S.window.getCurrentWindow(), 'w3', {url: '/x'})", "{}",
     R"([["plugin:webview|create_webview",{"windowLabel":"main","options":{"url":"/x","label":"w3"}}]])"},
    {"S.webview.getCurrentWebview().position()", "{}", R"([["plugin:webview|webview_position",{"label":"main"}]])"},
    {"S.webview.getCurrentWebview().size()", "{}", R"([["plugin:webview|webview_size",{"label":"main"}]])"},
    {"S.webview.getCurrentWebview().close()", "{}", R"([["plugin:webview|webview_close",{"label":"main"}]])"},
    {"S.webview.getCurrentWebview().show()", "{}", R"([["plugin:webview|webview_show",{"label":"main"}]])"},
    {"S.webview.getCurrentWebview().hide()", "{}", R"([["plugin:webview|webview_hide",{"label":"main"}]])"},
    {"S.webview.getCurrentWebview().setSize(new S.dpi.PhysicalSize(1, 2))", "{}",
     R"([["plugin:webview|set_webview_size",{"label":"main","value":{"Physical":{"width":1,"height":2}}}]])"},
    {"S.webview.getCurrentWebview().setPosition(new S.dpi.LogicalPosition(1, 2))", "{}",
     R"([["plugin:webview|set_webview_position",{"label":"main","value":{"Logical":{"x":1,"y":2}}}]])"},
    {"S.webview.getCurrentWebview().setFocus()", "{}", R"([["plugin:webview|set_webview_focus",{"label":"main"}]])"},
    {"S.webview.getCurrentWebview().setAutoResize(true)", "{}",
     R"([["plugin:webview|set_webview_auto_resize",{"label":"main","value":true}]])"},
    {"S.webview.getCurrentWebview().setZoom(1.5)", "{}", R"([["plugin:webview|set_webview_zoom",{"label":"main","value":1.5}]])"},
    {"S.webview.getCurrentWebview().setBackgroundColor([1, 2, 3])", "{}",
     R"([["plugin:webview|set_webview_background_color",{"label":"main","value":[1,2,3]}]])"},
    {"S.webview.getCurrentWebview().reparent('other')", "{}",
     R"([["plugin:webview|reparent",{"label":"main","window":"other"}]])"},
    {"S.webview.getCurrentWebview().clearAllBrowsingData()", "{}",
     R"([["plugin:webview|clear_all_browsing_data",{"label":"main"}]])"},
    {"S.webview.getCurrentWebview().listen('e2', () => {})", "{}",
     R"([["plugin:event|listen",{"event":"e2","target":{"kind":"Webview","label":"main"},"handler":1}]])"},
    {"S.webview.getAllWebviews()", "[]", R"([["plugin:webview|get_all_webviews",{}]])"},
    // webviewWindow
    {"new S.webviewWindow.WebviewWindow('w4', {url: '/x'})", "{}",
     R"([["plugin:webview|create_webview_window",{"options":{"url":"/x","label":"w4"}}]])"},
    {"S.webviewWindow.getCurrentWebviewWindow().setBackgroundColor([1, 2, 3])", "{}",
     R"([["plugin:window|set_background_color",{"label":"main","value":[1,2,3]}],
         ["plugin:webview|set_webview_background_color",{"label":"main","value":[1,2,3]}]])"},
    {"S.webviewWindow.getCurrentWebviewWindow().setZoom(2)", "{}",
     R"([["plugin:webview|set_webview_zoom",{"label":"main","value":2}]])"},
    {"S.webviewWindow.getCurrentWebviewWindow().setSize(new S.dpi.LogicalSize(1, 2))", "{}",
     R"([["plugin:window|set_size",{"label":"main","value":{"Logical":{"width":1,"height":2}}}]])"},
    {"S.webviewWindow.getCurrentWebviewWindow().listen('e2', () => {})", "{}",
     R"([["plugin:event|listen",{"event":"e2","target":{"kind":"WebviewWindow","label":"main"},"handler":1}]])"},
    {"S.webviewWindow.getAllWebviewWindows()", R"({"plugin:window|get_all_windows":["main"]})",
     R"([["plugin:window|get_all_windows",{}]])"},
    // deepLink, log, opener
    {"S.deepLink.getCurrent()", "{}", R"([["plugin:deep-link|get_current",{}]])"},
    {"S.deepLink.register('tarvelo')", "{}", R"([["plugin:deep-link|register",{"protocol":"tarvelo"}]])"},
    {"S.deepLink.unregister('tarvelo')", "{}", R"([["plugin:deep-link|unregister",{"protocol":"tarvelo"}]])"},
    {"S.deepLink.isRegistered('tarvelo')", "{}", R"([["plugin:deep-link|is_registered",{"protocol":"tarvelo"}]])"},
    {"S.deepLink.onOpenUrl(() => {}).then((stop) => stop())", R"({"plugin:event|listen":2})",
     R"([["plugin:event|listen",{"event":"deep-link://new-url","target":{"kind":"Any"},"handler":1}],
         ["unregisterListener",["deep-link://new-url",2]],
         ["plugin:event|unlisten",{"event":"deep-link://new-url","eventId":2}]])"},
    {"S.log.info('hello')", "{}",
     R"([["plugin:log|log",{"level":3,"message":"hello","location":null,"file":null,"line":null,"keyValues":null}]])"},
    {"S.log.trace('t')", "{}",
     R"([["plugin:log|log",{"level":1,"message":"t","location":null,"file":null,"line":null,"keyValues":null}]])"},
    {"S.log.attachLogger(() => {})", "{}",
     R"([["plugin:event|listen",{"event":"log://log","target":{"kind":"Any"},"handler":1}]])"},
    {"S.log.attachConsole()", "{}",
     R"([["plugin:event|listen",{"event":"log://log","target":{"kind":"Any"},"handler":1}]])"},
    {"S.opener.openUrl('https://example.com')", "{}", R"([["plugin:opener|open_url",{"url":"https://example.com"}]])"},
    {"S.opener.openUrl('https://example.com', 'firefox')", "{}",
     R"([["plugin:opener|open_url",{"url":"https://example.com","with":"firefox"}]])"},
    {"S.opener.openPath('/tmp/a')", "{}", R"([["plugin:opener|open_path",{"path":"/tmp/a"}]])"},
    {"S.opener.revealItemInDir('/tmp/a')", "{}", R"([["plugin:opener|reveal_item_in_dir",{"paths":["/tmp/a"]}]])"},
    {"S.opener.revealItemInDir(['/a', '/b'])", "{}", R"([["plugin:opener|reveal_item_in_dir",{"paths":["/a","/b"]}]])"},
};

// One Page serves every row and is reset before each, so each row is checked on its own; a row
// whose call throws fails through must_run, and the trace names it.
TEST(GlobalApi, EveryMemberSendsItsCommandWithItsArguments) {
  Page page;
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.call);
    page.reset();
    // The replies text is JSON, which is also a valid JavaScript expression, so it is assigned as
    // it stands; "{}" leaves every command answering null.
    page.must_run(std::string("__replies = ") + std::string(row.replies));
    // S is declared with var, so redeclaring it on each row in the same global scope is allowed.
    // void discards the call's completion value, often a promise or an object with no useful JSON,
    // so only the recording is compared.
    page.must_run(std::string("var S = __SHELL__; void (") + std::string(row.call) + ")");
    // The expected text is parsed and reserialised, so the line breaks and spaces inside the raw
    // strings do not count. The arrays still compare in order, so the sequence of calls matters,
    // as in the listen, unregisterListener, unlisten rows.
    EXPECT_EQ(json::serialize(page.calls()), json::serialize(json::parse(row.expected)));
  }
}

// Walks path.BaseDirectory inside the page: each key is mapped to a function name (AppData to
// appDataDir), that function is called with no arguments, and its recorded call must be
// resolve_directory with the key's own code.
TEST(GlobalApi, OneDirectoryFunctionPerBaseDirectory) {
  Page page;
  // A key that the names map lacks produces a name such as "undefinedDir", whose call throws; eval
  // then returns null and the comparison below fails.
  json::value sent = page.eval(R"js(
    const names = {Audio: 'audio', Cache: 'cache', Config: 'config', Data: 'data', LocalData: 'localData',
      Document: 'document', Download: 'download', Picture: 'picture', Public: 'public', Video: 'video',
      Resource: 'resource', Temp: 'temp', AppConfig: 'appConfig', AppData: 'appData', AppLocalData: 'appLocalData',
      AppCache: 'appCache', AppLog: 'appLog', Desktop: 'desktop', Executable: 'executable', Font: 'font',
      Home: 'home', Runtime: 'runtime', Template: 'template'}
    const wrong = []
    for (const [name, code] of Object.entries(__SHELL__.path.BaseDirectory)) {
      __calls = []
      __SHELL__.path[names[name] + 'Dir']()
      const call = JSON.stringify(__calls)
      if (call !== JSON.stringify([['plugin:path|resolve_directory', { directory: code }]])) wrong.push([name, call])
    }
    [Object.keys(__SHELL__.path.BaseDirectory).length, Object.values(__SHELL__.path.BaseDirectory).join(), wrong]
  )js");
  // The count pins 23 entries, the joined values pin the codes as 1 to 23 in the enumeration's own
  // order, and the empty third element says no function sent the wrong command or code.
  EXPECT_EQ(json::serialize(sent), R"([23,"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23",[]])");
}

// The commands of one manifest, from its "allow-" permissions.
std::set<std::string> manifest_commands(std::string_view name) {
  // Unites commands_allowed over every permission of each manifest with this name; the set removes
  // duplicates, and a name that no manifest carries gives an empty set.
  std::set<std::string> out;
  for (const auto& manifest : tarvelo::context::permission_manifests()) {
    if (manifest.name != name) continue;
    for (const auto& permission : manifest.permissions)
      out.insert(permission.commands_allowed.begin(), permission.commands_allowed.end());
  }
  return out;
}

// Calls every method of an object, one after the other, and returns the set of commands
// the calls reached. The argument fits every method well enough to be sent.
std::set<std::string> commands_reached(Page& page, std::string_view object) {
  // The script walks the prototype chain from the object's own prototype up to, but not including,
  // Object.prototype, so inherited methods are tried too. A name found on several prototypes
  // resolves through object[name] to the nearest definition, so a shadowed parent method is never
  // reached. Each method gets a LogicalSize and 2, is awaited, and has its error swallowed; only
  // the commands that reached invoke count. The three list commands answer empty arrays rather
  // than null.
  page.must_run(std::string(R"js(
    var __reached = null
    ;(async () => {
      const object = )js") + std::string(object) + R"js(
      const argument = new __SHELL__.dpi.LogicalSize(1, 2)
      const seen = new Set()
      for (let prototype = Object.getPrototypeOf(object); prototype !== Object.prototype;
           prototype = Object.getPrototypeOf(prototype)) {
        for (const name of Object.getOwnPropertyNames(prototype)) {
          if (name === 'constructor' || typeof object[name] !== 'function') continue
          __calls = []
          __replies = { 'plugin:window|get_all_windows': [], 'plugin:webview|get_all_webviews': [],
                        'plugin:window|available_monitors': [] }
          try { await object[name](argument, 2) } catch {}
          for (const [command] of __calls) seen.add(command)
        }
      }
      __reached = [...seen]
    })()
  )js");
  // __reached stays null until the async loop has finished; run returns after promise jobs have
  // drained, so a loop whose awaits all settle has written it by now.
  json::value reached = page.eval("__reached");
  std::set<std::string> out;
  // An empty set then makes every manifest command appear missing, so the comparisons in the
  // caller fail too and list them.
  if (!reached.is_array()) {
    ADD_FAILURE() << "the calls did not finish";
    return out;
  }
  // Each element is a full "plugin:…|…" command string as invoke recorded it.
  for (const auto& command : reached.as_array()) out.insert(std::string(command.as_string()));
  return out;
}

// Commands are manifest names without a prefix; each is looked up as "plugin:" + plugin + "|" +
// command, so "set_title" under "window" must appear as "plugin:window|set_title". Exempt commands
// are skipped even if never reached.
std::set<std::string> missing(const std::set<std::string>& commands, std::string_view plugin,
                              const std::set<std::string>& reached, const std::set<std::string>& exempt) {
  std::set<std::string> out;
  for (const auto& command : commands) {
    if (exempt.contains(command)) continue;
    if (!reached.contains("plugin:" + std::string(plugin) + "|" + command)) out.insert(command);
  }
  return out;
}

// An ungranted call must meet the permission table, never a missing method. The commands
// that create objects are reached through constructors (checked in the table above).
TEST(GlobalApi, WindowAndWebviewObjectsReachEveryCommandOfTheirManifests) {
  // Only method calls are walked here, so commands sent by constructors are exempted and covered
  // by the member table instead.
  Page page;
  auto window_commands = manifest_commands("core:window");
  auto webview_commands = manifest_commands("core:webview");
  // These lower bounds keep a failed manifest lookup, which yields an empty set, from letting the
  // missing-set comparisons pass with nothing checked.
  ASSERT_GT(window_commands.size(), 70u);
  ASSERT_GT(webview_commands.size(), 15u);

  // "create" is exempt because the Window constructor sends it, not a method on the current
  // window.
  EXPECT_EQ(missing(window_commands, "window", commands_reached(page, "__SHELL__.window.getCurrentWindow()"), {"create"}),
            std::set<std::string>{});
  const std::set<std::string> constructors = {"create_webview", "create_webview_window"};
  // The web view's own commands, minus the two constructors, must all be reached from the current
  // web view's methods.
  EXPECT_EQ(missing(webview_commands, "webview", commands_reached(page, "__SHELL__.webview.getCurrentWebview()"),
                    constructors),
            std::set<std::string>{});

  // A web-view window acts as a window where the names clash.
  auto reached = commands_reached(page, "__SHELL__.webviewWindow.getCurrentWebviewWindow()");
  // The web-view window must reach every window command through its methods, as a plain window
  // does.
  EXPECT_EQ(missing(window_commands, "window", reached, {"create"}), std::set<std::string>{});
  // These web-view commands are exempt because the web-view window's same-named methods send the
  // window command instead; the member table shows setSize there reaching plugin:window|set_size.
  std::set<std::string> clashes = {"webview_close", "webview_show", "webview_hide", "set_webview_size",
                                   "set_webview_position", "set_webview_focus"};
  // The constructors stay exempt here too, since they are sent from constructors, not methods.
  clashes.insert(constructors.begin(), constructors.end());
  EXPECT_EQ(missing(webview_commands, "webview", reached, clashes), std::set<std::string>{});
}

// Pins the global object's layout: the enumerable keys in order, the plugin parts' descriptors and
// their identity with their own globals, the event-name table, assorted constants, the testing
// aids, and that __SHELL__ itself stays writable.
TEST(GlobalApi, ShapeOfTheGlobalObject) {
  Page page;
  // deepLink, log and opener are absent from this list because they are not enumerable, which the
  // next check confirms.
  EXPECT_EQ(json::serialize(page.eval("Object.keys(__SHELL__)")),
            R"(["core","app","dpi","event","image","menu","path","tray","webview","webviewWindow","window","mocks"])");
  // The plugin parts: present, read-only, not enumerable, and the same objects as their globals.
  EXPECT_EQ(json::serialize(page.eval(R"js(
    ['deepLink', 'log', 'opener'].map((name) => {
      const d = Object.getOwnPropertyDescriptor(__SHELL__, name)
      return [name, d.writable, d.enumerable, Object.keys(d.value).sort().join()]
    }).concat([[__SHELL__.deepLink === __SHELL_PLUGIN_DEEP_LINK__, __SHELL__.log === __SHELL_PLUGIN_LOG__,
                __SHELL__.opener === __SHELL_PLUGIN_OPENER__, __SHELL__ === __SHELL_IIFE__]])
  )js")),
            R"([["deepLink",false,false,"getCurrent,isRegistered,onOpenUrl,register,unregister"],)"
            R"(["log",false,false,"LogLevel,attachConsole,attachLogger,debug,error,info,trace,warn"],)"
            R"(["opener",false,false,"openPath,openUrl,revealItemInDir"],[true,true,true,true]])");
  // Both the names and the order of the event table are compared, since Object.entries keeps
  // insertion order.
  EXPECT_EQ(json::serialize(page.eval("Object.entries(__SHELL__.event.ShellEvent)")),
            R"([["WINDOW_RESIZED","shell://resize"],["WINDOW_MOVED","shell://move"],)"
            R"(["WINDOW_CLOSE_REQUESTED","shell://close-requested"],["WINDOW_DESTROYED","shell://destroyed"],)"
            R"(["WINDOW_FOCUS","shell://focus"],["WINDOW_BLUR","shell://blur"],)"
            R"(["WINDOW_SCALE_FACTOR_CHANGED","shell://scale-change"],["WINDOW_THEME_CHANGED","shell://theme-changed"],)"
            R"(["WINDOW_CREATED","shell://window-created"],["WINDOW_SUSPENDED","shell://suspended"],)"
            R"(["WINDOW_RESUMED","shell://resumed"],["WEBVIEW_CREATED","shell://webview-created"],)"
            R"(["DRAG_ENTER","shell://drag-enter"],["DRAG_OVER","shell://drag-over"],)"
            R"(["DRAG_DROP","shell://drag-drop"],["DRAG_LEAVE","shell://drag-leave"]])");
  EXPECT_EQ(json::serialize(page.eval(R"js(
    [Object.isFrozen(__SHELL__.event), __SHELL__.core.isShell(), __SHELL__.core.SERIALIZE_TO_IPC_FN,
     __SHELL__.path.sep(), __SHELL__.path.delimiter(), __SHELL__.core.convertFileSrc('/a b', 'ipc'),
     __SHELL__.window.LogicalSize === __SHELL__.dpi.LogicalSize, __calls.length]
  )js")),
            R"([true,true,"__SHELL_TO_IPC_KEY__","/",":","ipc://localhost/%2Fa%20b",true,0])");
  // Each testing aid tries to replace a read-only bridge member.
  EXPECT_EQ(json::serialize(page.eval(R"js(
    ['mockIPC', 'mockWindows', 'mockConvertFileSrc', 'clearMocks'].map((name) => {
      try { __SHELL__.mocks[name](() => {}); return 'no error' } catch (error) { return error.constructor.name }
    })
  )js")),
            R"(["TypeError","TypeError","TypeError","TypeError"])");
  // An ordinary global: the page may replace it.
  EXPECT_EQ(json::serialize(page.eval("window.__SHELL__ = 5; __SHELL__")), "5");
}

// Runs only the scripts after the first on a prelude-only page. The result shows __SHELL__ is not
// defined without the first script, while the three plugin globals still appear with their
// functions.
TEST(GlobalApi, PluginPartsStayOffWhenThereIsNoGlobalObject) {
  Page page(false);
  auto scripts = tarvelo::api::global_api_scripts();
  // The loop below leaves out index 0 only, so this count fixes how many scripts it runs.
  ASSERT_EQ(scripts.size(), 4u);
  for (std::size_t i = 1; i < scripts.size(); ++i) page.must_run(scripts[i]);
  EXPECT_EQ(json::serialize(page.eval(R"js(
    ['__SHELL__' in window, typeof __SHELL_PLUGIN_DEEP_LINK__.getCurrent, typeof __SHELL_PLUGIN_LOG__.info,
     typeof __SHELL_PLUGIN_OPENER__.openUrl]
  )js")),
            R"([false,"function","function","function"])");
}

// Each value is turned into its wire form through the method stored under SERIALIZE_TO_IPC_FN.
// Bare sizes and positions give plain objects, while Size and Position wrap them under "Physical"
// or "Logical". The Channel gives "__CHANNEL__:1" because it is the first callback on this fresh
// Page, and toPhysical(2) scales 2 by 3 to 4 by 6.
TEST(GlobalApi, ValuesSerialiseThroughTheirOwnKey) {
  Page page;
  EXPECT_EQ(json::serialize(page.eval(R"js(
    const d = __SHELL__.dpi
    const key = __SHELL__.core.SERIALIZE_TO_IPC_FN
    ;[new d.LogicalSize(1, 2)[key](), new d.Size(new d.PhysicalSize(3, 4))[key](),
      new d.Position(new d.LogicalPosition(5, 6))[key](), new d.PhysicalPosition(7, 8)[key](),
      new __SHELL__.core.Channel(() => {})[key](), new d.LogicalSize(2, 3).toPhysical(2)]
  )js")),
            R"([{"width":1,"height":2},{"Physical":{"width":3,"height":4}},{"Logical":{"x":5,"y":6}},)"
            R"({"x":7,"y":8},"__CHANNEL__:1",{"width":4,"height":6}])");
}

// Both runs share one Page, reset between them. The listen reply 7 becomes the event id, and
// firing callback 1 delivers a close-requested event as the shell would; without preventDefault
// the library follows with destroy for the current window.
TEST(GlobalApi, CloseRequestDestroysTheWindowUnlessPrevented) {
  Page page;
  for (bool prevent : {false, true}) {
    SCOPED_TRACE(prevent ? "prevented" : "not prevented");
    page.reset();
    // prevent is declared with var so the second run can redeclare it in the same global scope.
    page.must_run(std::string("var prevent = ") + (prevent ? "true" : "false") + R"js(
      var seen = []
      __replies = { 'plugin:event|listen': 7 }
      __SHELL__.window.getCurrentWindow().onCloseRequested((event) => {
        seen.push([event.event, event.id, event.isPreventDefault()])
        if (prevent) event.preventDefault()
      })
    )js");
    // Callback 1 is the handler that onCloseRequested registered, the first since reset set the
    // counter back to 1.
    page.must_run("__fire(1, { event: 'shell://close-requested', id: 7, payload: null })");
    // The destroy call is spliced, with its leading comma, into the expected array, so the
    // prevented run expects the listen call alone.
    std::string destroy = prevent ? "" : R"(,["plugin:window|destroy",{"label":"main"}])";
    EXPECT_EQ(json::serialize(page.calls()),
              R"([["plugin:event|listen",{"event":"shell://close-requested","target":{"kind":"Window","label":"main"},"handler":1}])" +
                  destroy + "]");
    // The handler records isPreventDefault before it may call preventDefault, so false is expected
    // in both runs.
    EXPECT_EQ(json::serialize(page.eval("seen")), R"([["shell://close-requested",7,false]])");
  }
}

TEST(GlobalApi, CreatedAndErrorStayInThePage) {
  Page page;
  // The rejection is keyed by command, so only the window creation fails;
  // plugin:webview|create_webview has no reply and resolves with null.
  page.must_run(R"js(
    var heard = []
    __replies = { 'plugin:window|create': { reject: 'Command plugin:window|create not allowed by ACL' } }
    const good = new __SHELL__.webview.Webview(__SHELL__.window.getCurrentWindow(), 'w5')
    good.once('shell://created', (event) => heard.push(['good', event]))
    good.listen('shell://error', (event) => heard.push(['good error', event]))
    const bad = new __SHELL__.window.Window('w6')
    bad.listen('shell://error', (event) => heard.push(['bad', event]))
    bad.listen('shell://created', (event) => heard.push(['bad created', event]))
  )js");
  // The order follows the page: the web view's event comes first.
  EXPECT_EQ(json::serialize(page.eval("heard")),
            R"([["good",{"event":"shell://created","id":-1}],)"
            R"(["bad",{"event":"shell://error","id":-1,"payload":"Command plugin:window|create not allowed by ACL"}]])");
  // Only the two creations went out: listening to the local names sends nothing.
  EXPECT_EQ(json::serialize(page.eval("__calls.map((call) => call[0])")),
            R"(["plugin:webview|create_webview","plugin:window|create"])");
}

}  // namespace
