// One emission to page listeners, payload to evaluated script, against handing the same
// delivery script, already built, to the page directly, and against the least an emission
// must do (serialise, build the script, hand it over). All hand their script to the same
// sink, which keeps it as a web view's script queue would.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <boost/json.hpp>

#include "bridge/invoke.h"
#include "events/event_bus.h"
#include "events/event_scripts.h"

namespace {

using namespace tarvelo;
namespace json = boost::json;

const std::string kDocument = "0123456789abcdef0123456789abcdef";

// {"items":[{"id":0,"title":"item 0","done":false},...]} of about `bytes` bytes.
json::value payload_of(std::size_t bytes) {
  json::array items;
  std::size_t size = 0;
  for (int i = 0; size < bytes; ++i) {
    json::object item{{"id", i}, {"title", "item " + std::to_string(i)}, {"done", i % 2 == 0}};
    size += json::serialize(item).size() + 1;
    items.push_back(std::move(item));
  }
  return json::object{{"items", std::move(items)}};
}

struct Page {
  std::string last_script;
  events::ScriptSink sink() {
    return [this](const std::string&, std::string script) -> std::expected<void, std::string> {
      last_script = std::move(script);
      return {};
    };
  }
};

void Emit(benchmark::State& state) {
  Page page;
  events::EventBus bus(page.sink());
  bus.add_webview("main");
  for (int i = 0; i < state.range(0); ++i) {
    (void)bus.listen_page("main", kDocument, "todo:changed", events::EventTarget::any(), static_cast<std::uint32_t>(i));
  }
  const json::value payload = payload_of(static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    auto emitted = bus.emit_to_all("todo:changed", &payload);
    benchmark::DoNotOptimize(emitted);
    benchmark::DoNotOptimize(page.last_script.data());
  }
}

void EvaluateDirectly(benchmark::State& state) {
  Page page;
  auto sink = page.sink();
  std::vector<std::uint32_t> ids(static_cast<std::size_t>(state.range(0)));
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<std::uint32_t>(i);
  const std::string script = bridge::for_document(
      kDocument,
      events::delivery_script("todo:changed", json::serialize(payload_of(static_cast<std::size_t>(state.range(1)))), ids));
  for (auto _ : state) {
    auto sent = sink("main", script);
    benchmark::DoNotOptimize(sent);
    benchmark::DoNotOptimize(page.last_script.data());
  }
}

// What any emission must do at the least: write the payload as JSON (Boost.JSON's own
// serialiser), build the delivery script around it and hand it over.
void SerializeAndEvaluate(benchmark::State& state) {
  Page page;
  auto sink = page.sink();
  std::vector<std::uint32_t> ids(static_cast<std::size_t>(state.range(0)));
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<std::uint32_t>(i);
  const json::value payload = payload_of(static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    auto sent = sink("main", events::delivery_script("todo:changed", json::serialize(payload), ids));
    benchmark::DoNotOptimize(sent);
    benchmark::DoNotOptimize(page.last_script.data());
  }
}

// (listeners, payload bytes)
void Cases(benchmark::internal::Benchmark* bench) {
  for (int listeners : {1, 100}) {
    for (int bytes : {32, 64 * 1024}) bench->Args({listeners, bytes});
  }
}

BENCHMARK(EvaluateDirectly)->Apply(Cases);
BENCHMARK(SerializeAndEvaluate)->Apply(Cases);
BENCHMARK(Emit)->Apply(Cases);

}  // namespace
