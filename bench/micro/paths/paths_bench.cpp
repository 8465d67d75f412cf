// Cost of the path family's lexical algorithms, against the standard library's lexical
// normalisation of the same path measured in the same run. The program prints each
// benchmark's time as a ratio to that baseline after the usual table.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/paths/paths.h"

namespace {

// This string has to equal the baseline function's registered name exactly, because Finalize looks
// it up by run_name.function_name. If the function is renamed and this is not, every ratio block
// is skipped.
constexpr const char* kBaseline = "Baseline_StdLexicallyNormal";
// The path holds both a "." and a ".." segment, so normalisation has real work to do. For the
// standard library, "/./com.example/.." collapses and leaves ".../Application
// Support/com.fernhollow/notes/today.json".
const std::string kPath = "/Users/ann/Library/Application Support/./com.example/../com.fernhollow/notes/today.json";

void Baseline_StdLexicallyNormal(benchmark::State& state) {
  for (auto _ : state) {
    // The conversion back to std::string is timed too, so the baseline pays the same string copy
    // that paths::normalize returns.
    std::string out = std::filesystem::path(kPath).lexically_normal().string();
    benchmark::DoNotOptimize(out);
  }
}

void Normalize(benchmark::State& state) {
  for (auto _ : state) {
    std::string out = tarvelo::paths::normalize(kPath);
    benchmark::DoNotOptimize(out);
  }
}

void Join(benchmark::State& state) {
  // Joined with slashes, these four pieces spell out kPath's segments, so the result can be
  // compared with Normalize.
  const std::vector<std::string> parts = {"/Users/ann/Library/Application Support", "./com.example/",
                                          "../com.fernhollow", "notes/today.json"};
  for (auto _ : state) {
    std::string out = tarvelo::paths::join(parts);
    benchmark::DoNotOptimize(out);
  }
}

void Resolve(benchmark::State& state) {
  // Here the same segments are resolved against "/Users/ann" instead of being given whole.
  const std::vector<std::string> parts = {"Library/Application Support", "./com.example/", "../com.fernhollow",
                                          "notes/today.json"};
  for (auto _ : state) {
    std::string out = tarvelo::paths::resolve("/Users/ann", parts);
    benchmark::DoNotOptimize(out);
  }
}

BENCHMARK(Baseline_StdLexicallyNormal);
BENCHMARK(Normalize);
BENCHMARK(Join);
BENCHMARK(Resolve);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // CPU time: the wall clock on a shared machine says more about the neighbours.
  void ReportRuns(const std::vector<Run>& runs) override {
    // The base reporter prints the usual table first; the times are only collected here.
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string aggregate = run.aggregate_name;
      // stddev and cv are spreads, not times, so a ratio to them means nothing. Plain runs have an
      // empty aggregate name, and mean and median keep their own.
      if (aggregate == "stddev" || aggregate == "cv") continue;
      // With repetitions, every plain run shares one key, so the last repetition wins.
      times_[aggregate][run.run_name.function_name] = run.GetAdjustedCPUTime();
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [aggregate, times] : times_) {
      const auto baseline = times.find(kBaseline);
      // This skips the block when the baseline was filtered out or has no positive time, which
      // also avoids dividing by zero.
      if (baseline == times.end() || baseline->second <= 0) continue;
      std::printf("\nCPU time relative to %s%s%s (%.2f ns):\n", kBaseline, aggregate.empty() ? "" : ", ",
                  aggregate.c_str(), baseline->second);
      // std::map lists names alphabetically, and the baseline appears at 1.00x. For example, a
      // baseline of 40 ns and Normalize at 60 ns prints 1.50x.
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
  // Initialize consumes the flags it knows, and anything left over ends the program with status 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
