#include "platform/gtk/main_loop_tasks.h"

#include <glib.h>

#include <utility>

namespace tarvelo::platform::gtk {

// One idle source per posted task, each running whichever task is at the front of the
// queue. Order therefore never depends on the order GLib picks sources in, and a task
// that spins a nested loop (a modal dialog, a test waiting for an event) does not hold
// back the tasks posted after it, as a single draining source would.
struct MainLoopTasks::Queue {
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
  bool open = true;

  static gboolean run_front(gpointer data) {
    auto& queue = **static_cast<std::shared_ptr<Queue>*>(data);
    std::function<void()> task;
    {
      std::lock_guard lock(queue.mutex);
      if (!queue.open || queue.tasks.empty()) return G_SOURCE_REMOVE;
      task = std::move(queue.tasks.front());
      queue.tasks.pop_front();
    }
    task();
    return G_SOURCE_REMOVE;
  }
  static void release(gpointer data) { delete static_cast<std::shared_ptr<Queue>*>(data); }
};

MainLoopTasks::MainLoopTasks() : queue_(std::make_shared<Queue>()) {}

MainLoopTasks::~MainLoopTasks() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(queue_->mutex);
    queue_->open = false;
    dropped.swap(queue_->tasks);
  }
  // Released outside the lock: what a task holds may post on its way out, which is then
  // refused rather than deadlocking.
  dropped.clear();
}

void MainLoopTasks::post(std::function<void()> task) {
  {
    std::lock_guard lock(queue_->mutex);
    if (!queue_->open) return;
    queue_->tasks.push_back(std::move(task));
  }
  g_idle_add_full(G_PRIORITY_DEFAULT, &Queue::run_front, new std::shared_ptr<Queue>(queue_),
                  &Queue::release);
}

namespace {

gboolean run_invoked(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void release_invoked(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void run_on_main_context(std::function<void()> task) {
  if (g_main_context_is_owner(g_main_context_default())) {
    task();
    return;
  }
  g_idle_add_full(G_PRIORITY_DEFAULT, &run_invoked, new std::function<void()>(std::move(task)),
                  &release_invoked);
}

}  // namespace tarvelo::platform::gtk
