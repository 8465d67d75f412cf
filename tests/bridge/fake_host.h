#pragma once
// A bridge host without an application: it keeps what is posted to the "main thread" until
// the test runs it, and records the scripts evaluated in web views.

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bridge/host.h"
#include "context/built_context.h"

namespace tarvelo::testing {

class FakeHost final : public bridge::Host {
 public:
  // What the host answers; change freely between steps.
  bool main_thread = true;
  bool loop_open = true;
  std::set<std::string, std::less<>> webviews = {"main"};

  const context::AppContext& app_context() const override { return context::built_context(); }
  bool post_to_main(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    if (!loop_open) return false;
    posted_.push_back(std::move(task));
    return true;
  }
  bool on_main_thread() const override { return main_thread; }
  std::optional<bridge::WebViewLabels> find_webview(std::string_view label) override {
    if (!webviews.contains(label)) return std::nullopt;
    return bridge::WebViewLabels{std::string(label), std::string(label)};
  }
  void evaluate_script(std::string_view label, const std::string& script) override {
    if (webviews.contains(label)) evaluated_.push_back(script);
  }
  std::optional<bool> route_to_component(std::string_view, bridge::Invocation&) override { return std::nullopt; }

  // Runs what was posted, in order, and returns the scripts evaluated since the last call.
  std::vector<std::string> run_posted() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(posted_);
    }
    for (auto& task : tasks) task();
    return std::exchange(evaluated_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> posted_;
  std::vector<std::string> evaluated_;
};

}  // namespace tarvelo::testing
