// Cost of a permission check, next to a baseline measured in the same run: the least a
// check could do (find the command key in an ordered map, compare the page's host).
#include <benchmark/benchmark.h>

#include <map>

#include "context/app_context.h"
#include "context/build_settings.h"

namespace {

using namespace tarvelo;

// The context is built once, on first use, and shared by every benchmark, so its construction
// stays out of the timed loops. The dereference assumes build_context succeeds.
const context::AppContext& app_context() {
  static const context::AppContext built = *context::build_context();
  return built;
}

// The URL is parsed once; its path, query and fragment are passed to resolve along with the
// origin.
const url::Url& production_page() {
  static const url::Url page =
      *url::Url::parse(std::string(context::build_settings::kProductionOrigin) + "/tasks/today?desktop=1#top");
  return page;
}

void BM_Baseline_KeyLookupAndHostCompare(benchmark::State& state) {
  // The transparent std::less<> lets find take a string_view without building a std::string.
  std::map<std::string, int, std::less<>> keys;
  // Only the keys of the allowed table are copied, so the map is the same size as the real one.
  for (const auto& [key, grants] : app_context().permissions.allowed()) keys.emplace(key, 0);
  std::string host(production_page().hostname());
  for (auto _ : state) {
    auto it = keys.find(std::string_view("plugin:window|title"));
    // The host is compared with a copy of itself, so allowed is true whenever the key is found.
    bool allowed = it != keys.end() && production_page().hostname() == host && production_page().scheme() == "https";
    benchmark::DoNotOptimize(allowed);
  }
}
BENCHMARK(BM_Baseline_KeyLookupAndHostCompare);

void BM_ResolveGrantedRemote(benchmark::State& state) {
  const auto& table = app_context().permissions;
  for (auto _ : state) {
    auto grants = table.resolve("plugin:window|title", "main", "main", context::CallOrigin::remote(production_page()));
    benchmark::DoNotOptimize(grants);
  }
}
BENCHMARK(BM_ResolveGrantedRemote);

void BM_ResolveRefusedCommand(benchmark::State& state) {
  const auto& table = app_context().permissions;
  for (auto _ : state) {
    // This is the granted call with only the command name changed.
    auto grants = table.resolve("plugin:window|close", "main", "main", context::CallOrigin::remote(production_page()));
    benchmark::DoNotOptimize(grants);
  }
}
BENCHMARK(BM_ResolveRefusedCommand);

void BM_ResolveRefusedOrigin(benchmark::State& state) {
  const auto& table = app_context().permissions;
  // This hostname begins with app.tarvelo.com but is a different host.
  url::Url evil = *url::Url::parse("https://app.tarvelo.com.evil.example/tasks");
  for (auto _ : state) {
    auto grants = table.resolve("plugin:window|title", "main", "main", context::CallOrigin::remote(evil));
    benchmark::DoNotOptimize(grants);
  }
}
BENCHMARK(BM_ResolveRefusedOrigin);

// The dispatcher parses the page's origin once per call before resolving.
void BM_ParseOrigin(benchmark::State& state) {
  std::string origin(context::build_settings::kProductionOrigin);
  // The whole parse result goes to DoNotOptimize so the call is kept; the result is never checked.
  for (auto _ : state) benchmark::DoNotOptimize(url::Url::parse(origin));
}
BENCHMARK(BM_ParseOrigin);

}  // namespace
