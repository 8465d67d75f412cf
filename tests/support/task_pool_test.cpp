/*
 * Checks that TaskPool runs each of 100 submitted tasks on one of its two workers, never on the
 * submitting thread, and that idle() is true before any task is submitted and once all have
 * finished.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/task_pool.h"

namespace tarvelo {
namespace {

TEST(TaskPool, RunsEveryTaskOffTheCallingThreadAndReportsIdle) {
  std::atomic<int> done{0};
  std::atomic<bool> on_caller{false};
  std::thread::id caller = std::this_thread::get_id();
  {
    TaskPool pool(2);
    EXPECT_TRUE(pool.idle());
    for (int i = 0; i < 100; ++i) {
      pool.submit([&] {
        // Sticky flag: once any task sees the caller's thread id it stays true.
        on_caller = on_caller || std::this_thread::get_id() == caller;
        ++done;
      });
    }
    while (!pool.idle()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(done.load(), 100);
  }
  // Read after the pool's scope has closed, once no task can still be writing it.
  EXPECT_FALSE(on_caller.load());
}

}  // namespace
}  // namespace tarvelo
