#include <gtest/gtest.h>

#include <thread>

#include "platform/headless/headless_platform.h"
#include "shell/main_thread.h"

namespace tarvelo::shell {
namespace {

// Runs the headless loop on this thread until `body`, started on a worker, is done.
class LoopObserver final : public platform::ApplicationObserver {
 public:
  explicit LoopObserver(std::function<void()> on_ready) : on_ready_(std::move(on_ready)) {}
  void on_ready() override { on_ready_(); }
  void on_opened_urls(const std::vector<std::string>&) override {}
  bool on_reopen(bool visible) override { return visible; }
  void on_will_terminate() override {}
  void on_menu_item(std::string_view) override {}

 private:
  std::function<void()> on_ready_;
};

TEST(MainThread, CallsFromWorkersRunOnTheLoopInOrderAndAnswer) {
  platform::headless::HeadlessPlatform platform;
  MainThread main_thread(platform);
  std::vector<int> order;
  std::expected<int, std::string> answer = std::unexpected("not asked");
  std::thread worker;
  LoopObserver observer([&] {
    worker = std::thread([&] {
      for (int i = 0; i < 100; ++i) main_thread.post([&order, i] { order.push_back(i); });
      answer = main_thread.call([&] { return main_thread.is_current() ? static_cast<int>(order.size()) : -1; });
      platform.post([&] { platform.exit(0); });
    });
  });
  EXPECT_EQ(platform.run(observer), 0);
  worker.join();
  // The call ran on the loop, after everything posted before it.
  EXPECT_EQ(answer, 100);
  ASSERT_EQ(order.size(), 100u);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST(MainThread, OnceClosedQueuedAndLaterCallsHearThatTheLoopHasClosed) {
  platform::headless::HeadlessPlatform platform;
  MainThread main_thread(platform);
  // Off the main thread, with no loop running: the call waits in the queue until closed.
  std::expected<void, std::string> queued;
  std::expected<void, std::string> queued_query;
  std::thread waiting([&] { queued = main_thread.call([] {}); });
  std::thread querying([&] { queued_query = main_thread.call([] {}, kNoAnswer); });
  while (platform.queued_tasks() < 2) std::this_thread::yield();
  main_thread.close();
  waiting.join();
  querying.join();
  EXPECT_EQ(queued, std::unexpected(std::string(kLoopClosed)));
  // A caller that names its own text for a task taken but never run hears that text.
  EXPECT_EQ(queued_query, std::unexpected(std::string(kNoAnswer)));

  std::expected<int, std::string> later;
  std::thread after([&] { later = main_thread.call([] { return 1; }, kNoAnswer); });
  after.join();
  // A loop that cannot be reached at all is closed, whatever the caller named.
  EXPECT_EQ(later, std::unexpected(std::string(kLoopClosed)));
  EXPECT_FALSE(main_thread.post([] {}));
  // On the main thread itself a call runs at once.
  EXPECT_EQ(main_thread.call([] { return 2; }), 2);
}

}  // namespace
}  // namespace tarvelo::shell
