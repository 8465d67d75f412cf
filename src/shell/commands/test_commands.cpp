#include "shell/commands/test_commands.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "bridge/channel.h"
#include "bridge/invoke.h"
#include "shell/command_family.h"
#include "support/json/reader.h"
#include "support/json/writer.h"

namespace tarvelo::shell {
namespace {

using bridge::CommandResult;
using bridge::Invocation;
namespace json = tarvelo::json;

// One message of "channel": {"kind": "json" | "raw", "value": V} sends V (raw: an array
// of byte values); {"kind": ..., "size": N} sends N bytes: a JSON string whose text is N
// bytes long, or the bytes 0, 1, 2, ... (modulo 256).
std::expected<bridge::ChannelBody, std::string> test_message(const boost::json::value& spec) {
  const auto* object = spec.if_object();
  const auto* kind = object ? object->if_contains("kind") : nullptr;
  const auto* value = object ? object->if_contains("value") : nullptr;
  const auto* size = object ? object->if_contains("size") : nullptr;
  std::optional<std::size_t> length;
  if (size && size->is_int64() && size->as_int64() >= 0) length = static_cast<std::size_t>(size->as_int64());
  if (kind && *kind == "json" && value) return bridge::JsonReply{json::to_text(*value)};
  if (kind && *kind == "json" && length && *length >= 2) return bridge::JsonReply{'"' + std::string(*length - 2, 'x') + '"'};
  if (kind && *kind == "raw" && value) {
    auto bytes = json::read<std::vector<std::uint8_t>>(*value);
    if (!bytes) return std::unexpected(bytes.error());
    return bridge::RawReply{std::string(bytes->begin(), bytes->end())};
  }
  if (kind && *kind == "raw" && length) {
    std::string bytes(*length, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i & 0xFF);
    return bridge::RawReply{std::move(bytes)};
  }
  return std::unexpected("unusable message " + json::to_text(spec));
}

// Test builds only. "echo" answers with what it was sent. "hold" answers the same, but
// only once the main frame starts a navigation whose URL contains "release-held": tests
// use it to have a reply arrive while the web view is between two documents. "wait" does
// the same on a worker thread, which it keeps busy until then (or until the program
// ends). "pending" tells how many calls the program holds unanswered besides itself, and
// how many of them are "hold" and "wait" calls. "channel"
// numbers `messages` in their order, hands them to the page in the order `order` gives
// (positions in `messages`; all of them in their own order when absent; a position left
// out is never handed over, so its large body stays queued), then lets the channel go, so
// the end marker follows. It answers how many messages it handed over.
class TestCommands final : public Component {
 public:
  TestCommands() {
    commands_.push_back(bridge::command<bridge::Channel, std::vector<boost::json::value>,
                                        std::optional<std::vector<std::uint32_t>>>(
        "channel", bridge::Run::Async, {"channel", "messages", "order"},
        [](Invocation&, bridge::Channel channel, const std::vector<boost::json::value>& messages,
           const std::optional<std::vector<std::uint32_t>>& order) -> CommandResult {
          std::vector<bridge::ChannelBody> bodies;
          for (const auto& spec : messages) {
            auto body = test_message(spec);
            if (!body) return std::unexpected(boost::json::value(body.error()));
            bodies.push_back(std::move(*body));
          }
          std::vector<bridge::Channel::Prepared> prepared;
          for (auto& body : bodies) prepared.push_back(channel.prepare(std::move(body)));
          std::vector<std::size_t> positions;
          if (order) {
            positions.assign(order->begin(), order->end());
          } else {
            for (std::size_t i = 0; i < prepared.size(); ++i) positions.push_back(i);
          }
          std::vector<bool> handed_over(prepared.size(), false);
          std::int64_t delivered = 0;
          for (std::size_t position : positions) {
            if (position >= prepared.size() || handed_over[position]) continue;
            handed_over[position] = true;
            if (channel.deliver(std::move(prepared[position]))) ++delivered;
          }
          return boost::json::value(delivered);
        }));
    commands_.push_back(bridge::command<>("echo", bridge::Run::Async, {}, [](Invocation& call) -> CommandResult {
      return echo(call);
    }));
    commands_.push_back(bridge::Command{"hold", bridge::Run::OnMainThread,
                                        [this](Invocation& call) { held_.push_back(std::move(call)); }});
    commands_.push_back(bridge::command<>("wait", bridge::Run::Async, {}, [gate = gate_](Invocation& call) -> CommandResult {
      gate->wait();
      return echo(call);
    }));
    commands_.push_back(bridge::command<>("pending", bridge::Run::OnMainThread, {}, [this](Invocation&) -> CommandResult {
      // This call is one of the unanswered ones while it runs.
      return boost::json::object{{"calls", bridge::calls_in_flight() - 1},
                                 {"held", held_.size()},
                                 {"waiting", gate_->waiting()}};
    }));
  }

  ~TestCommands() override { gate_->open(); }

  std::string_view name() const override { return "test"; }
  std::expected<void, std::string> initialize(ComponentServices&, const boost::json::value*) override { return {}; }
  bool handle_command(Invocation& call) override { return bridge::run_command(commands_, call); }

  bool allow_navigation(std::string_view url) override {
    if (url.find("release-held") != std::string_view::npos) {
      for (Invocation& call : std::exchange(held_, {})) call.finish(echo(call));
      gate_->open();
    }
    return true;
  }

  // Workers still waiting would keep the program from ending.
  void on_run_event(RunEvent& event) override {
    if (std::holds_alternative<Exit>(event)) gate_->open();
  }

 private:
  static CommandResult echo(const Invocation& call) {
    if (auto* raw = std::get_if<bridge::RawBytes>(&call.body())) return bridge::RawBytes{raw->bytes};
    return std::get<boost::json::value>(call.body());
  }

  // Where "wait" calls stay on their workers until the next release. Any thread.
  class Gate {
   public:
    void wait() {
      std::unique_lock lock(mutex_);
      ++waiting_;
      std::uint64_t entered = generation_;
      opened_.wait(lock, [&] { return generation_ != entered; });
      --waiting_;
    }
    void open() {
      {
        std::lock_guard lock(mutex_);
        ++generation_;
      }
      opened_.notify_all();
    }
    std::size_t waiting() {
      std::lock_guard lock(mutex_);
      return waiting_;
    }

   private:
    std::mutex mutex_;
    std::condition_variable opened_;
    std::uint64_t generation_ = 0;
    std::size_t waiting_ = 0;
  };

  std::vector<bridge::Command> commands_;
  std::vector<Invocation> held_;  // main thread
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

}  // namespace

std::unique_ptr<Component> make_test_commands() { return std::make_unique<TestCommands>(); }

}  // namespace tarvelo::shell
