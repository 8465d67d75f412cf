#include "shell/main_thread.h"

namespace tarvelo::shell {

MainThread::MainThread(platform::Platform& platform) : platform_(platform) {}

MainThread::~MainThread() { close(); }

bool MainThread::post(std::function<void()> task) {
  {
    std::lock_guard lock(queue_->mutex);
    if (queue_->closed) return false;
    queue_->tasks.push_back(std::move(task));
  }
  // Each platform task runs the oldest waiting task, so tasks run in the order they
  // joined the queue whichever thread posted them.
  platform_.post([queue = queue_] {
    std::function<void()> next;
    {
      std::lock_guard lock(queue->mutex);
      if (queue->tasks.empty()) return;
      next = std::move(queue->tasks.front());
      queue->tasks.pop_front();
    }
    next();
  });
  return true;
}

void MainThread::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(queue_->mutex);
    queue_->closed = true;
    dropped.swap(queue_->tasks);
  }
  // Destroyed outside the lock: a dropped task answers its waiting caller.
  dropped.clear();
}

bool MainThread::closed() const {
  std::lock_guard lock(queue_->mutex);
  return queue_->closed;
}

}  // namespace tarvelo::shell
