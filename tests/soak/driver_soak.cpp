// Soak run of the whole program on the headless backend: page calls without end through
// the driver (a million by default), over both transports, granted and refused, and every
// way a call can fail or be dropped. It prints the process's memory after the first
// 10 000 calls and at the end; the second figure must stay within a few percent of the
// first. Run by hand (it takes minutes), not by ctest:
//
//     build-ci/tests/soak/driver_soak [calls] 2>/dev/null
//
// (A call with a wrong invoke key writes one diagnostic line to standard error.)

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <regex>
#include <streambuf>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "bridge/bridge.h"
#include "bridge/invoke.h"
#include "context/build_settings.h"
#include "driver/driver.h"

namespace {

namespace json = boost::json;
using namespace tarvelo;

// Every call uses this origin, both in the Origin header and as the message frame's origin.
const std::string kOrigin(context::build_settings::kProductionOrigin);

struct Memory {
  double rss_mib = 0;
  double heap_mib = 0;  // bytes malloc has handed out and not had back
};

Memory memory_now() {
  Memory out;
  // /proc/self/statm gives sizes in pages, and its second field is the resident count. For
  // example, 25600 pages of 4096 bytes come to 100 MiB.
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  out.rss_mib = static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
  out.heap_mib = static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
  return out;
}

// What one call leaves in the driver's output.
enum class Expect { Response, Eval, Nothing, DriverError };

// line builds one input line from the invoke key, which is known only after the program has built
// its page scripts.
struct Case {
  const char* what;
  Expect expect;
  std::function<json::object(const std::string& key)> line;
};

json::object scheme(std::string path, std::vector<std::pair<std::string, std::string>> headers, std::string body,
                    std::string method = "POST", std::string webview = "main") {
  json::array list;
  for (auto& [name, value] : headers) list.push_back(json::array{json::string(name), json::string(value)});
  return json::object{{"op", "scheme"}, {"webview", webview}, {"method", method},
                      {"url", "ipc://localhost/" + path}, {"headers", std::move(list)}, {"body", body}};
}

// A well-formed fetch-transport call with the given key, content type and body.
json::object call(const std::string& path, const std::string& key, std::string body = "{}",
                  std::string content_type = "application/json") {
  // This is the full header set. Cases that test a missing or unusual header build their own list
  // through scheme instead.
  return scheme(path,
                {{"Content-Type", content_type}, {"Shell-Callback", "1"}, {"Shell-Error", "2"},
                 {"Shell-Invoke-Key", key}, {"Origin", kOrigin}},
                std::move(body));
}

json::object message(std::string text) {
  // The frame is the origin followed by a slash.
  return json::object{{"op", "message"}, {"frame", kOrigin + "/"}, {"text", std::move(text)}};
}

std::string message_text(const std::string& command, const std::string& key, const std::string& payload = "{}",
                         const std::string& options = "") {
  // options is spliced in just before "payload", so a non-empty options text must end with a
  // comma, as the bad-header case's does.
  return R"({"cmd":")" + command + R"(","callback":11,"error":12,)" + options + R"("payload":)" + payload +
         R"(,"__SHELL_INVOKE_KEY__":")" + key + R"("})";
}

// CallSource runs through these cases in order and starts again after the last, so each kind
// appears about total divided by the number of kinds times.
std::vector<Case> cases() {
  using E = Expect;
  return {
      {"granted, worker", E::Response, [](auto& k) { return call("plugin%3Aapp%7Cversion", k); }},
      {"granted, worker, arguments", E::Response,
       [](auto& k) { return call("plugin%3Apath%7Cjoin", k, R"({"paths":["a","b/../c"]})"); }},
      {"granted, main thread", E::Response, [](auto& k) { return call("plugin%3Awindow%7Ctitle", k, R"({"label":"main"})"); }},
      {"granted, deep-link list", E::Response, [](auto& k) { return call("plugin%3Adeep-link%7Cget_current", k); }},
      {"granted, emit with no listener", E::Response,
       [](auto& k) { return call("plugin%3Aevent%7Cemit", k, R"({"event":"soak://tick","payload":{"n":1}})"); }},
      {"refused by the table", E::Response, [](auto& k) { return call("plugin%3Awindow%7Cclose", k); }},
      {"plugin not registered", E::Response, [](auto& k) { return call("plugin%3Atray%7Cnew", k); }},
      {"application command", E::Response, [](auto& k) { return call("soak", k); }},
      {"argument of the wrong type", E::Response, [](auto& k) { return call("plugin%3Apath%7Cjoin", k, R"({"paths":5})"); }},
      {"raw bytes where arguments are read", E::Response,
       [](auto& k) { return call("plugin%3Apath%7Cjoin", k, "\x01\x02", "application/octet-stream"); }},
      {"channel data without an id", E::Response, [](auto& k) { return call("plugin%3A__SHELL_CHANNEL__%7Cfetch", k); }},
      {"channel data never stored", E::Response,
       [](auto& k) {
         auto op = call("plugin%3A__SHELL_CHANNEL__%7Cfetch", k);
         // The channel id header is added to an otherwise valid fetch call, and no case ever
         // stores data under that id.
         op["headers"].as_array().push_back(json::array{"Shell-Channel-Id", "4000000000"});
         return op;
       }},
      {"wrong invoke key (dropped)", E::Nothing, [](auto&) { return call("plugin%3Aapp%7Cversion", std::string(20, 'k')); }},
      {"missing Origin", E::Response,
       [](auto& k) {
         // This is the same call with the Origin header left out; it still expects a response.
         return scheme("plugin%3Aapp%7Cversion",
                       {{"Content-Type", "application/json"}, {"Shell-Callback", "1"}, {"Shell-Error", "2"},
                        {"Shell-Invoke-Key", k}},
                       "{}");
       }},
      {"negative callback id", E::Response,
       [](auto& k) {
         return scheme("plugin%3Aapp%7Cversion",
                       {{"Content-Type", "application/json"}, {"Shell-Callback", "-7"}, {"Shell-Error", "2"},
                        {"Shell-Invoke-Key", k}, {"Origin", kOrigin}},
                       "{}");
       }},
      {"unsupported content type", E::Response, [](auto& k) { return call("plugin%3Aapp%7Cversion", k, "x", "text/plain"); }},
      {"body that is not JSON", E::Response, [](auto& k) { return call("plugin%3Aapp%7Cversion", k, "{\"a\":"); }},
      {"GET", E::Response, [](auto&) { return scheme("plugin%3Aapp%7Cversion", {}, "", "GET"); }},
      {"OPTIONS", E::Response, [](auto&) { return scheme("plugin%3Aapp%7Cversion", {}, "", "OPTIONS"); }},
      {"unknown web view", E::DriverError,
       [](auto& k) { return scheme("plugin%3Aapp%7Cversion", {{"Shell-Invoke-Key", k}}, "{}", "POST", "elsewhere"); }},
      {"message, granted", E::Eval, [](auto& k) { return message(message_text("plugin:app|version", k)); }},
      {"message, refused", E::Eval, [](auto& k) { return message(message_text("plugin:window|close", k)); }},
      {"message, argument error", E::Eval,
       [](auto& k) { return message(message_text("plugin:path|join", k, R"({"paths":[1]})")); }},
      {"message without cmd", E::Eval, [](auto&) { return message(R"({"callback":1,"error":2,"payload":{}})"); }},
      {"message that is not JSON", E::Eval, [](auto&) { return message("{\"cmd\": [}"); }},
      {"message with a bad header", E::Eval,
       [](auto& k) {
         return message(message_text("plugin:app|version", k, "{}", R"("options":{"headers":{"a b":"c"}},)"));
       }},
      {"message, wrong key (dropped)", E::Nothing,
       [](auto&) { return message(message_text("plugin:app|version", std::string(20, 'k'))); }},
      {"message that is not a string", E::Nothing,
       [](auto&) { return json::object{{"op", "message"}, {"frame", kOrigin + "/"}, {"text", 5}}; }},
  };
}

// Counts the driver's output lines by kind.
class CountingSink : public std::streambuf {
 public:
  // main reads these counters after the driver returns. Lines that match none of the three
  // prefixes count in other and are not compared.
  std::size_t responses = 0, evals = 0, errors = 0, other = 0;
  std::string last_error;

 protected:
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return c;
    if (c != '\n') {
      // Only the first 64 characters of each line are kept. That is enough for the prefixes below
      // and keeps long responses from growing line_.
      if (line_.size() < 64) line_ += static_cast<char>(c);
      return c;
    }
    // The line is classified by its opening text, so the driver must write "op" first and with no
    // spaces for it to be counted.
    if (line_.starts_with(R"({"op":"response")")) {
      ++responses;
    } else if (line_.starts_with(R"({"op":"eval")")) {
      ++evals;
    } else if (line_.starts_with(R"({"op":"error")")) {
      ++errors;
    } else {
      ++other;
    }
    line_.clear();
    return c;
  }

 private:
  std::string line_;
};

// The driver's input: one line at a time, made when the driver asks for it. Each line is
// handled before the next is read, so a "settle" line is done, with every command it
// waited for, when the line after it is asked for.
class CallSource : public std::streambuf {
 public:
  CallSource(std::size_t total, const std::string& key, std::vector<Case> table)
      : total_(total), key_(key), table_(std::move(table)) {}

  std::size_t expected_responses = 0, expected_evals = 0, expected_errors = 0;
  Memory after_first, at_end;
  std::size_t measured_at = 0;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

 protected:
  int_type underflow() override {
    // If characters of the current line remain, the next one is returned. Otherwise the next line
    // is built and the get area is pointed at it.
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!next_line()) return traits_type::eof();
    // current_ must stay unchanged while the driver reads from it; it is replaced only when the
    // buffer has been drained.
    setg(current_.data(), current_.data(), current_.data() + current_.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  static constexpr std::size_t kFirstMeasure = 10'000;

  // The sequence is: settle, calls up to 10 000, settle, calls up to total, settle, quit, end of
  // input. Each measurement is taken when the line after a settle is requested, so every earlier
  // call has finished by then.
  bool next_line() {
    if (!started_) {
      // The reader starts before the application is built; once this first line has been
      // handled, the loop runs and the key is known.
      started_ = true;
      current_ = R"({"op":"settle"})" "\n";
      return true;
    }
    if (settling_) {
      settling_ = false;
      // For example, with total at 10 000, the first settle leads to the first measurement. Since
      // made_ also equals total_, a second settle follows, and on the next request at_end is
      // measured and quit is returned.
      if (made_ == kFirstMeasure && measured_at == 0) {
        after_first = memory_now();
        measured_at = made_;
      } else if (made_ == total_) {
        at_end = memory_now();
        current_ = R"({"op":"quit"})" "\n";
        done_ = true;
        return true;
      }
    }
    // After quit, end of input ends the driver's read loop.
    if (done_) return false;
    if ((made_ == kFirstMeasure && measured_at == 0) || made_ == total_) {
      settling_ = true;
      current_ = R"({"op":"settle"})" "\n";
      return true;
    }
    // The modulo cycles through the table.
    const Case& next = table_[made_ % table_.size()];
    ++made_;
    switch (next.expect) {
      case Expect::Response: ++expected_responses; break;
      case Expect::Eval: ++expected_evals; break;
      case Expect::DriverError: ++expected_errors; break;
      case Expect::Nothing: break;
    }
    // key_ is read here, so on_built must have filled it in before the first call line is
    // requested.
    current_ = json::serialize(next.line(key_)) + "\n";
    return true;
  }

  std::size_t total_;
  const std::string& key_;  // filled in before the first line is asked for
  std::vector<Case> table_;
  std::size_t made_ = 0;
  bool started_ = false;
  bool settling_ = false;
  bool done_ = false;
  std::string current_;
};

}  // namespace

int main(int argc, char** argv) {
  // std::stoul throws on text that is not a number. A total below 10 000 is raised so that the
  // first measurement is always taken.
  std::size_t total = argc > 1 ? std::stoul(argv[1]) : 1'000'000;
  if (total < 10'000) total = 10'000;

  // The key is written into the page scripts; the program is asked for them before its
  // loop runs.
  std::string key;
  StartOptions options;
  options.on_built = [&key](shell::Application& app) {
    auto scripts = app.bridge().page_scripts("main", "main", {});
    // The key is the 20 characters between the quotes of the invokeKey JSON.parse call. If more
    // than one script matches, the last match wins.
    static const std::regex kKey(R"re(const invokeKey = JSON\.parse\('"([^"]{20})"'\))re");
    // If page_scripts fails, the list is empty and the key stays empty.
    for (const auto& script : scripts.value_or(std::vector<std::string>{})) {
      std::smatch match;
      if (std::regex_search(script, match, kKey)) key = match[1];
    }
  };
  auto table = cases();
  // The source keeps a reference to key, which on_built fills in later.
  auto calls = std::make_shared<CallSource>(total, key, table);
  // The stream's deleter captures calls, so the source lives as long as the stream reading from
  // it.
  auto input = std::shared_ptr<std::istream>(new std::istream(calls.get()), [calls](std::istream* stream) { delete stream; });

  CountingSink sink;
  std::ostream output(&sink);
  int status = driver::run_driver(input, output, std::move(options));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - calls->started).count();

  std::printf("calls: %zu in %.1f s (%zu kinds, cycled)\n", total, seconds, table.size());
  std::printf("after %zu calls: RSS %.2f MiB, heap in use %.2f MiB\n", calls->measured_at, calls->after_first.rss_mib,
              calls->after_first.heap_mib);
  std::printf("after %zu calls: RSS %.2f MiB, heap in use %.2f MiB\n", total, calls->at_end.rss_mib,
              calls->at_end.heap_mib);
  // The change is measured against the first measurement. For example, going from 50.00 MiB to
  // 51.00 MiB prints +2.00%.
  std::printf("RSS change: %+.2f%%, heap change: %+.2f%%\n",
              100.0 * (calls->at_end.rss_mib - calls->after_first.rss_mib) / calls->after_first.rss_mib,
              100.0 * (calls->at_end.heap_mib - calls->after_first.heap_mib) / calls->after_first.heap_mib);
  std::printf("calls still in flight at the end: %zu\n", bridge::calls_in_flight());
  bool counts_right = sink.responses == calls->expected_responses && sink.evals == calls->expected_evals &&
                      sink.errors == calls->expected_errors;
  std::printf("responses %zu (expected %zu), scripts %zu (expected %zu), driver errors %zu (expected %zu)\n",
              sink.responses, calls->expected_responses, sink.evals, calls->expected_evals, sink.errors,
              calls->expected_errors);
  std::printf("exit status %d\n", status);
  // A pass needs exit status 0, counts that match, and no calls still in flight. Dropped cases add
  // to no expected count, so a response, script or driver error that one of them produces shows up
  // as a mismatch.
  return status == 0 && counts_right && bridge::calls_in_flight() == 0 ? 0 : 1;
}
