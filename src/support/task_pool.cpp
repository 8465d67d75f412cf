/*
 * Worker threads take tasks from one mutex-guarded deque. submit counts a task as unfinished
 * before queueing it, and a worker uncounts it only after running it, so idle() stays false
 * meanwhile.
 */
#include "support/task_pool.h"

namespace tarvelo {

TaskPool::TaskPool(unsigned threads) {
  if (threads == 0) threads = 1;
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void TaskPool::submit(std::function<void()> task) {
  ++unfinished_;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  ready_.notify_one();
}

void TaskPool::work() {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // A worker exits only when stopping is set and the queue is empty, so the destructor still
      // runs queued tasks.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
    --unfinished_;
  }
}

}  // namespace tarvelo
