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

async function showShellStatus() {
  const bridge = document.getElementById("bridge");
  const internals = window.__SHELL_INTERNALS__;
  if (!internals || typeof internals.invoke !== "function") {
    bridge.textContent = "not present";
    return;
  }
  try {
    document.getElementById("version").textContent = await internals.invoke("plugin:app|version");
    bridge.textContent = "connected";
  } catch (error) {
    bridge.textContent = "error: " + error;
  }
}

render();
showShellStatus();
