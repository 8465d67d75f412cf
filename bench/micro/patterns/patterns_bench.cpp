// Cost of the URL-pattern check made on every page call, against a plain comparison of the
// hostname measured in the same run. The program prints each benchmark's time as a ratio to
// that baseline after the usual table.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "support/patterns/glob.h"
#include "support/patterns/url_pattern.h"
#include "support/url/url.h"

namespace {

using tarvelo::url::Url;
using tarvelo::urlpattern::UrlPattern;

constexpr const char* kBaseline = "Baseline_HostnameStringCompare";

Url parse(const char* text) { return *Url::parse(text); }

// Compiled the way the permission table compiles a remote origin.
UrlPattern origin_pattern() {
  auto init = UrlPattern::parse_constructor_string("https://app.tarvelo.com");
  const std::string wildcard(1, '*');
  init->pathname = init->search = init->hash = wildcard;
  return *UrlPattern::create(*init);
}

void Baseline_HostnameStringCompare(benchmark::State& state) {
  const Url url = parse("https://app.tarvelo.com/tasks/today?filter=open#top");
  const std::string expected = "app.tarvelo.com";
  for (auto _ : state) {
    benchmark::DoNotOptimize(url);
    bool same = url.hostname() == expected;
    benchmark::DoNotOptimize(same);
  }
}
BENCHMARK(Baseline_HostnameStringCompare);

void UrlPattern_TestMatching(benchmark::State& state) {
  const UrlPattern pattern = origin_pattern();
  const Url url = parse("https://app.tarvelo.com/tasks/today?filter=open#top");
  for (auto _ : state) {
    benchmark::DoNotOptimize(url);
    bool matched = pattern.test(url);
    benchmark::DoNotOptimize(matched);
  }
}
BENCHMARK(UrlPattern_TestMatching);

void UrlPattern_TestNonMatching(benchmark::State& state) {
  const UrlPattern pattern = origin_pattern();
  const Url url = parse("https://app.tarvelo.com.evil.example/tasks/today?filter=open#top");
  for (auto _ : state) {
    benchmark::DoNotOptimize(url);
    bool matched = pattern.test(url);
    benchmark::DoNotOptimize(matched);
  }
}
BENCHMARK(UrlPattern_TestNonMatching);

// For scale: a component that has to run the regular-expression engine.
void UrlPattern_TestPathnameExpression(benchmark::State& state) {
  const UrlPattern pattern = *UrlPattern::create("https://app.tarvelo.com/tasks/:id");
  const Url url = parse("https://app.tarvelo.com/tasks/today");
  for (auto _ : state) {
    benchmark::DoNotOptimize(url);
    bool matched = pattern.test(url);
    benchmark::DoNotOptimize(matched);
  }
}
BENCHMARK(UrlPattern_TestPathnameExpression);

void Glob_WindowLabel(benchmark::State& state) {
  const auto pattern = *tarvelo::glob::Pattern::compile("main");
  const std::string label = "main";
  for (auto _ : state) {
    benchmark::DoNotOptimize(label);
    bool matched = pattern.matches(label);
    benchmark::DoNotOptimize(matched);
  }
}
BENCHMARK(Glob_WindowLabel);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // CPU time: the wall clock on a shared machine says more about the neighbours.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string aggregate = run.aggregate_name;
      if (aggregate == "stddev" || aggregate == "cv") continue;
      times_[aggregate][run.run_name.function_name] = run.GetAdjustedCPUTime();
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [aggregate, times] : times_) {
      const auto baseline = times.find(kBaseline);
      if (baseline == times.end() || baseline->second <= 0) continue;
      std::printf("\nCPU time relative to %s%s%s (%.2f ns):\n", kBaseline, aggregate.empty() ? "" : ", ",
                  aggregate.c_str(), baseline->second);
      for (const auto& [name, time] : times) {
        std::printf("  %-36s %8.2f ns %7.2fx\n", name.c_str(), time, time / baseline->second);
      }
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> times_;  // aggregate -> benchmark -> ns
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
