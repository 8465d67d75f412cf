// A small offline to-do list, so the shell shows something real without a network. It is
// kept in the page's own storage, which the shell keeps across restarts.
const storageKey = "tarvelo-demo-tasks";
function loadTasks() {
  try {
    const stored = JSON.parse(localStorage.getItem(storageKey));
    if (Array.isArray(stored)) return stored;
  } catch {
    // Nothing usable stored: start with the examples.
  }
  return [
    { text: "Try the desktop shell", done: true },
    { text: "Plan the week", done: false },
  ];
}
const tasks = loadTasks();
const list = document.getElementById("tasks");

function render() {
  localStorage.setItem(storageKey, JSON.stringify(tasks));
  list.replaceChildren(...tasks.map((task, index) => {
    const item = document.createElement("li");
    item.className = task.done ? "done" : "";
    const box = document.createElement("input");
    box.type = "checkbox";
    box.checked = task.done;
    box.addEventListener("change", () => { task.done = box.checked; render(); });
    const text = document.createElement("span");
    text.textContent = task.text;
    item.append(box, text);
    item.dataset.index = String(index);
    return item;
  }));
}

document.getElementById("new-task").addEventListener("submit", (event) => {
  event.preventDefault();
  const input = document.getElementById("task-text");
  const text = input.value.trim();
  if (text) tasks.push({ text, done: false });
  input.value = "";
  render();
});

// Shows whether the native side answers, through the global API object. The light next to
// it turns green or red once the answer is on screen; scripts/run.sh waits for either
// colour before its screenshot.
async function showShellStatus() {
  const bridge = document.getElementById("bridge");
  const settle = (state, text) => {
    bridge.textContent = text;
    document.documentElement.dataset.bridge = state;
  };
  const shell = window.__SHELL__;
  if (!shell || !shell.core.isShell()) {
    settle("failed", "not present");
    return;
  }
  try {
    document.getElementById("version").textContent = await shell.app.getVersion();
    settle("connected", "connected");
  } catch (error) {
    settle("failed", "error: " + error);
  }
}

// The window's own events: its size in physical pixels, whether it has the focus, and the
// desktop's light or dark appearance, kept up to date as they change.
async function followWindowEvents() {
  const shell = window.__SHELL__;
  if (!shell) return;
  const current = shell.window.getCurrentWindow();
  const show = (id, text) => { document.getElementById(id).textContent = text; };
  const showSize = ({ width, height }) => show("window-size", `${width} × ${height} px`);
  const showFocus = (focused) => show("window-focus", focused ? "focused" : "in the background");
  showSize({ width: Math.round(innerWidth * devicePixelRatio), height: Math.round(innerHeight * devicePixelRatio) });
  showFocus(document.hasFocus());
  show("theme", matchMedia("(prefers-color-scheme: dark)").matches ? "dark" : "light");
  await Promise.all([
    current.onResized(({ payload }) => showSize(payload)),
    current.onFocusChanged(({ payload }) => showFocus(payload)),
    current.onThemeChanged(({ payload }) => show("theme", payload)),
  ]);
}

// The user's standard folders, as the native side places them on this system.
const standardFolders = [
  ["Home", 21], ["Documents", 6], ["Downloads", 7], ["App data", 14], ["App config", 13],
  ["App cache", 16], ["App logs", 17], ["Temporary", 12], ["Program files", 11],
];

async function showStandardFolders() {
  const internals = window.__SHELL_INTERNALS__;
  if (!internals || typeof internals.invoke !== "function") return;
  const rows = await Promise.all(standardFolders.map(async ([name, directory]) => {
    let where;
    try {
      where = await internals.invoke("plugin:path|resolve_directory", { directory });
    } catch (error) {
      where = "– (" + error + ")";
    }
    const term = document.createElement("dt");
    term.textContent = name;
    const value = document.createElement("dd");
    value.className = "folder";
    value.textContent = where;
    return [term, value];
  }));
  document.getElementById("folders").replaceChildren(...rows.flat());
}

render();
showShellStatus();
followWindowEvents().catch((error) => console.error(error));
showStandardFolders();

// --- monitor ---
// The screen that holds the window, as the native side measures it (physical pixels);
// asked again whenever the window moves or its scale changes, which may mean another screen.
async function showMonitor() {
  const internals = window.__SHELL_INTERNALS__;
  if (!internals) return;
  const shown = document.getElementById("monitor");
  try {
    const monitor = await internals.invoke("plugin:window|current_monitor");
    shown.textContent = monitor
      ? `${monitor.name ?? "unnamed"}, ${monitor.size.width} × ${monitor.size.height} px, scale ${monitor.scaleFactor}`
      : "none";
  } catch (error) {
    shown.textContent = "error: " + error;
  }
}
async function followMonitor() {
  const internals = window.__SHELL_INTERNALS__;
  if (!internals) return;
  await showMonitor();
  const target = { kind: "Window", label: internals.metadata.currentWindow.label };
  await Promise.all(["shell://move", "shell://scale-change"].map((event) => internals.invoke("plugin:event|listen", {
    event,
    target,
    handler: internals.transformCallback(() => showMonitor()),
  })));
}
followMonitor().catch((error) => console.error(error));

// --- sign-in ---
// Signing in the way the hosted app does: the identity provider opens in the user's
// browser, which hands its redirect back to the running program as a deep link.
async function followSignIn() {
  const shell = window.__SHELL__;
  if (!shell) return;
  const shown = document.getElementById("redirect");
  const show = (urls) => { shown.textContent = urls && urls.length ? urls.join(" ") : "none yet"; };
  document.getElementById("sign-in").addEventListener("click", () => {
    shell.opener.openUrl("https://accounts.google.com/o/oauth2/v2/auth").catch((error) => { shown.textContent = "error: " + error; });
  });
  await shell.deepLink.onOpenUrl(show);
  show(await shell.deepLink.getCurrent());
}
followSignIn().catch((error) => console.error(error));

// --- menus ---
// The default menu bar with a Tasks menu of the app's own, and a context menu on each task.
// Picks come back to the page through the items' handlers.
async function installMenus() {
  const shell = window.__SHELL__;
  if (!shell) return;
  const { Menu, Submenu, MenuItem, CheckMenuItem, PredefinedMenuItem } = shell.menu;
  const hideDone = await CheckMenuItem.new({
    text: "Hide completed",
    checked: false,
    action: async () => list.classList.toggle("hide-done", await hideDone.isChecked()),
  });
  const taskMenu = await Submenu.new({
    text: "Tasks",
    items: [
      await MenuItem.new({
        text: "New task",
        accelerator: "CmdOrCtrl+N",
        action: () => document.getElementById("task-text").focus(),
      }),
      hideDone,
      await PredefinedMenuItem.new({ item: "Separator" }),
      await MenuItem.new({
        text: "Clear completed",
        action: () => { tasks.splice(0, tasks.length, ...tasks.filter((task) => !task.done)); render(); },
      }),
    ],
  });
  const bar = await Menu.default();
  await bar.insert(taskMenu, 3);  // after File and Edit, before View
  await bar.setAsAppMenu();

  // One context menu for every task; it acts on the task it was opened over.
  let target = null;
  const taskContext = await Menu.new({
    items: [
      { text: "Mark done or not done", action: () => { if (target) { target.done = !target.done; render(); } } },
      { text: "Delete", action: () => { if (target) { tasks.splice(tasks.indexOf(target), 1); render(); } } },
    ],
  });
  list.addEventListener("contextmenu", (event) => {
    const item = event.target.closest("li");
    if (!item) return;
    event.preventDefault();
    target = tasks[Number(item.dataset.index)];
    taskContext.popup(new shell.dpi.LogicalPosition(event.clientX, event.clientY)).catch((error) => console.error(error));
  });
}
installMenus().catch((error) => console.error(error));
