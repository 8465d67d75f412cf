#pragma once
// Reply channels: how a command keeps telling a page about later things after it has
// answered. The page passes a channel as an argument ("__CHANNEL__:" + a callback id of
// its own); the command keeps the native end, a `Channel`, and sends messages through it
// as long as it holds it. Messages are numbered, and the page hands them to its handler in
// that order whatever order they arrive in. When the last copy of the native end is
// released the page hears that the channel has ended.
//
// Small messages go to the page as one script. Larger ones wait in the process's channel
// data queue, and the script makes the page fetch them through the channel component's
// "fetch" command, which moves raw bytes without turning them into number arrays.
//
// Everything a channel sends belongs to the web view and the document that passed it: its
// scripts run only in that document, and only that document may fetch its queued data.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include <boost/json/value.hpp>

#include "bridge/host.h"
#include "bridge/invoke.h"

namespace tarvelo::bridge {

inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";
inline constexpr std::string_view kChannelIdHeader = "Shell-Channel-Id";

// Bodies from this size on are fetched by the page rather than written into a script.
inline constexpr std::size_t kChannelInlineJsonLimit = 8192;
inline constexpr std::size_t kChannelInlineBytesLimit = 1024;

// The callback id of a channel reference; the error is the argument's failure text (the
// JSON reader's type error for a value that is not a string).
std::expected<std::uint32_t, std::string> parse_channel_reference(const boost::json::value& value);

// A message body waiting in the channel data queue: a JSON text or raw bytes.
using ChannelBody = std::variant<JsonReply, RawReply>;

// The process's one queue of channel messages waiting to be fetched by their pages. Any
// thread; its lock is held only to insert or to take out one entry.
class ChannelDataQueue {
 public:
  static ChannelDataQueue& process();

  // Stores `body` for the document `document` of web view `webview` under the next data
  // id (a process-wide counter from 0 that wraps), replacing an older entry with that id.
  std::uint32_t insert(ChannelBody body, std::string webview, std::string document);

  // Removes and returns the entry `id` when it belongs to that web view and document. An
  // entry of another web view or document is left where it is: to the caller it does not
  // exist.
  std::optional<ChannelBody> take(std::uint32_t id, std::string_view webview, std::string_view document);

  // The id the next insert will use (tests).
  std::uint32_t peek_next_id() const { return next_id_.load(std::memory_order_relaxed); }

 private:
  struct Entry {
    ChannelBody body;
    std::string webview;
    std::string document;
  };

  std::atomic<std::uint32_t> next_id_{0};
  std::mutex mutex_;
  std::unordered_map<std::uint32_t, Entry> entries_;
};

// The native end of a channel. Copies share one message counter and one end: the page
// hears the end when the last copy is released. Any thread.
class Channel {
 public:
  Channel(Host& host, std::uint32_t id, std::string webview_label, std::string document);

  std::uint32_t id() const;
  const std::string& webview_label() const;
  const std::string& document() const;

  // Sends one message: a JSON value, or raw bytes. Fails only when the script cannot be
  // handed to the web view (the run loop has closed, or, seen from the main thread, the
  // web view is gone); the message's index is used up all the same.
  std::expected<void, std::string> send(const boost::json::value& message) const;
  std::expected<void, std::string> send_bytes(std::string bytes) const;

  // A send in two steps, for a sender that must fix a message's place in the order before
  // it can hand the message over: `prepare` takes the index (and queues a large body),
  // `deliver` hands the script to the page. A prepared message never delivered leaves a
  // gap the page waits at; its queued body stays unfetched.
  struct Prepared {
    std::uint64_t index = 0;
    std::string script;
  };
  Prepared prepare(ChannelBody body) const;
  std::expected<void, std::string> deliver(Prepared message) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// A channel parameter: bound to the calling web view and document.
template <>
struct ArgReader<Channel> {
  static std::expected<Channel, std::string> read(const Invocation& call, const boost::json::value& value);
};

// The channel component's "fetch" command: answers the body queued under the data id of
// the Shell-Channel-Id header, once, to the document it was queued for.
void fetch_channel_data(Invocation& call);

}  // namespace tarvelo::bridge
