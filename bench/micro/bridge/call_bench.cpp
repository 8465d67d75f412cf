// Native cost of one page call over the fetch transport, from request bytes to response
// bytes, for "plugin:app|version" from the hosted page; next to a baseline measured in the
// same run: a bare handler that reads the same request's headers and answers fixed bytes.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

#include "bridge/dispatcher.h"
#include "bridge/transports.h"
#include "context/build_settings.h"
#include "shell/commands/app_commands.h"

namespace {

using namespace tarvelo;

// The host as the application would be for one web view, routing to the app family.
class BenchHost final : public bridge::Host {
 public:
  BenchHost() : context_(*context::build_context()), app_(shell::make_app_commands(context_)) {}
  const context::AppContext& app_context() const override { return context_; }
  bool post_to_main(std::function<void()> task) override {
    task();
    return true;
  }
  bool on_main_thread() const override { return true; }
  std::optional<bridge::WebViewLabels> find_webview(std::string_view) override {
    return bridge::WebViewLabels{"main", "main"};
  }
  void evaluate_script(std::string_view, const std::string&) override {}
  std::optional<bool> route_to_component(std::string_view plugin, bridge::Invocation& call) override {
    if (plugin != "app") return std::nullopt;
    return app_->handle_command(call);
  }

 private:
  context::AppContext context_;
  std::unique_ptr<shell::Component> app_;
};

// Waits for the one answer of a request.
class Answer {
 public:
  platform::SchemeResponder responder() {
    return [this](platform::HttpResponse response) {
      std::lock_guard lock(mutex_);
      response_ = std::move(response);
      done_ = true;
      ready_.notify_one();
    };
  }
  platform::HttpResponse wait() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return done_; });
    done_ = false;
    return std::move(response_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  bool done_ = false;
  platform::HttpResponse response_;
};

platform::HttpRequest version_request(const std::string& key) {
  return {"POST",
          "ipc://localhost/plugin%3Aapp%7Cversion",
          {{"Content-Type", "application/json"},
           {"Shell-Callback", "3141592653"},
           {"Shell-Error", "2718281828"},
           {"Shell-Invoke-Key", key},
           {"Origin", std::string(context::build_settings::kProductionOrigin)},
           {"Accept", "*/*"},
           {"User-Agent", "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)"}},
          "{}"};
}

constexpr const char* kKey = "Fm8<4a!Sx2Q[9vLk0p]Z";

void BM_Baseline_BareSchemeHandler(benchmark::State& state) {
  platform::HttpRequest request = version_request(kKey);
  for (auto _ : state) {
    platform::HttpRequest copy = request;
    std::size_t found = 0;
    for (const auto& [name, value] : copy.headers) found += name.size() + value.size();
    platform::HttpResponse response{200, {{"Content-Type", "application/json"}}, "\"1.0.0\""};
    benchmark::DoNotOptimize(found);
    benchmark::DoNotOptimize(response);
  }
}
BENCHMARK(BM_Baseline_BareSchemeHandler);

// The whole road on the calling thread: read, verify, resolve, route, reply. The app
// family replies from the task pool, so the hand-over to a worker and back is included.
void BM_VersionCallOverFetch(benchmark::State& state) {
  BenchHost host;
  bridge::Dispatcher dispatcher(host, kKey);
  platform::HttpRequest request = version_request(kKey);
  Answer answer;
  for (auto _ : state) {
    bridge::handle_ipc_request(host, dispatcher, "main", request, answer.responder());
    platform::HttpResponse response = answer.wait();
    benchmark::DoNotOptimize(response);
  }
}
BENCHMARK(BM_VersionCallOverFetch)->UseRealTime();

// The same call without the worker hand-over: reading and dispatch alone.
void BM_ReadAndDispatchOnly(benchmark::State& state) {
  BenchHost host;
  bridge::Dispatcher dispatcher(host, kKey);
  platform::HttpRequest request = version_request(kKey);
  for (auto _ : state) {
    auto call = bridge::read_ipc_request(request);
    auto grants = host.app_context().permissions.resolve(call->command, "main", "main",
                                                         context::CallOrigin::remote(call->origin));
    benchmark::DoNotOptimize(grants);
  }
}
BENCHMARK(BM_ReadAndDispatchOnly);

}  // namespace
