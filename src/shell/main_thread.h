#pragma once
// Work for the main thread, from any thread: posted in order, or run there while the
// caller waits for its answer on a one-shot channel. Any thread, except where a method
// says otherwise.

#include <cassert>
#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/platform.h"

namespace tarvelo::shell {

// What a caller waiting for the main thread hears once the run loop has ended.
inline constexpr std::string_view kLoopClosed = "the event loop has been closed";
// What a caller hears when the loop took its task but ended before running it (queries
// of windows and web views say so).
inline constexpr std::string_view kNoAnswer = "failed to receive message from webview";

namespace detail {

// Holds the one answer of a call to the main thread. The sending side answers at most
// once; when it is dropped without answering, the waiting side hears that the loop has
// closed, so no waiter is ever left behind.
template <class Result>
class OneShot {
 public:
  void send(Result result) {
    {
      std::lock_guard lock(mutex_);
      if (result_) return;
      result_.emplace(std::move(result));
    }
    ready_.notify_all();
  }
  Result wait() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return result_.has_value(); });
    return std::move(*result_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<Result> result_;
};

}  // namespace detail

class MainThread {
 public:
  explicit MainThread(platform::Platform& platform);
  ~MainThread();  // closes
  MainThread(const MainThread&) = delete;
  MainThread& operator=(const MainThread&) = delete;

  bool is_current() const { return platform_.is_main_thread(); }
  // Debug builds stop here when a main-thread-only call comes from another thread.
  void assert_current() const { assert(is_current() && "main thread only"); }

  // Runs `task` on the main thread after everything posted before it. Returns false, and
  // drops the task, once the loop has closed.
  bool post(std::function<void()> task);

  // Runs `fn` on the main thread and returns what it returns; on the main thread itself
  // it runs at once. Fails with "the event loop has been closed" when the loop has ended,
  // and with `unanswered` (the same text unless given) when it ends before `fn` could run.
  // The caller blocks: never call it while holding a lock that main-thread work may take.
  template <class Fn>
  auto call(Fn fn, std::string_view unanswered = kLoopClosed)
      -> std::expected<std::invoke_result_t<Fn&>, std::string>;

  // Main thread. The loop has ended: tasks not yet run are dropped (their waiting callers
  // hear that the loop has closed), and later ones are refused.
  void close();
  bool closed() const;

 private:
  struct Queue {
    mutable std::mutex mutex;
    bool closed = false;
    std::deque<std::function<void()>> tasks;
  };

  platform::Platform& platform_;
  std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
};

template <class Fn>
auto MainThread::call(Fn fn, std::string_view unanswered)
    -> std::expected<std::invoke_result_t<Fn&>, std::string> {
  using Value = std::invoke_result_t<Fn&>;
  using Result = std::expected<Value, std::string>;
  auto run = [](Fn& f) -> Result {
    if constexpr (std::is_void_v<Value>) {
      f();
      return {};
    } else {
      return f();
    }
  };
  if (is_current()) return run(fn);

  auto channel = std::make_shared<detail::OneShot<Result>>();
  // Travels with the task: dropping the task unrun answers the caller.
  struct Sender {
    std::shared_ptr<detail::OneShot<Result>> channel;
    std::string_view unanswered;
    ~Sender() { channel->send(std::unexpected(std::string(unanswered))); }
  };
  auto sender = std::shared_ptr<Sender>(new Sender{channel, unanswered});
  if (!post([sender, fn = std::move(fn), run]() mutable { sender->channel->send(run(fn)); })) {
    return std::unexpected(std::string(kLoopClosed));
  }
  sender.reset();
  return channel->wait();
}

}  // namespace tarvelo::shell
