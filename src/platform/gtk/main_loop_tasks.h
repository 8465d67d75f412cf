#pragma once
// Tasks handed to the main loop from any thread, run there in the order they were posted.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace tarvelo::platform::gtk {

// Created and destroyed on the main thread; post() from any thread.
class MainLoopTasks {
 public:
  MainLoopTasks();
  ~MainLoopTasks();
  MainLoopTasks(const MainLoopTasks&) = delete;
  MainLoopTasks& operator=(const MainLoopTasks&) = delete;

  // Any thread. The task runs on the thread that iterates the default main context.
  // Tasks still queued when this object goes are dropped without running.
  void post(std::function<void()> task);

 private:
  struct Queue;
  std::shared_ptr<Queue> queue_;
};

// Any thread. Runs `task` on the thread that iterates the default main context: at once
// when the caller is that thread inside the loop, otherwise from the loop soon after.
// Unlike g_main_context_invoke(), never on a worker that happens to win the context
// between two iterations.
void run_on_main_context(std::function<void()> task);

}  // namespace tarvelo::platform::gtk
