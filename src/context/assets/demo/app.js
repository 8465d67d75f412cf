// A small offline to-do list, so the shell shows something real without a network.
const tasks = [
  { text: "Try the desktop shell", done: true },
  { text: "Plan the week", done: false },
];
const list = document.getElementById("tasks");

function render() {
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

// Shows whether the native side answers. The light next to it turns green or red once
// the answer is on screen; scripts/run.sh waits for either colour before its screenshot.
async function showShellStatus() {
  const bridge = document.getElementById("bridge");
  const settle = (state, text) => {
    bridge.textContent = text;
    document.documentElement.dataset.bridge = state;
  };
  const internals = window.__SHELL_INTERNALS__;
  if (!internals || typeof internals.invoke !== "function") {
    settle("failed", "not present");
    return;
  }
  try {
    document.getElementById("version").textContent = await internals.invoke("plugin:app|version");
    settle("connected", "connected");
  } catch (error) {
    settle("failed", "error: " + error);
  }
}

render();
showShellStatus();

// --- window and monitor ---
// The window's size and the screen it is on, as the native side measures them (physical
// pixels); asked again whenever the page's viewport changes size.
async function showWindowAndMonitor() {
  const internals = window.__SHELL_INTERNALS__;
  if (!internals || typeof internals.invoke !== "function") return;
  try {
    const size = await internals.invoke("plugin:window|inner_size");
    const scale = await internals.invoke("plugin:window|scale_factor");
    document.getElementById("window-size").textContent = `${size.width} × ${size.height} px (scale ${scale})`;
    const monitor = await internals.invoke("plugin:window|current_monitor");
    document.getElementById("monitor").textContent = monitor
      ? `${monitor.name ?? "unnamed"}, ${monitor.size.width} × ${monitor.size.height} px at ${monitor.position.x}, ${monitor.position.y}`
      : "none";
  } catch (error) {
    document.getElementById("window-size").textContent = "error: " + error;
  }
}
showWindowAndMonitor();
window.addEventListener("resize", () => showWindowAndMonitor());
