/*
 * Implements reply channels: a process-wide queue of large message bodies keyed by data id and
 * bound to a web view and document, the shared native end whose copies number messages and
 * announce the end, and the fetch command through which a page collects queued bodies. A message
 * is first prepared, which takes its index and builds either an inline script or a fetch of queued
 * data, and then delivered by posting that script to the main thread. The shared State's
 * destructor sends the end marker when the last Channel copy goes. Every script is wrapped with
 * for_document so only the owning document runs it.
 */
#include "bridge/channel.h"

#include <charconv>

#include "support/json/reader.h"
#include "support/json/writer.h"

namespace tarvelo::bridge {
namespace {

constexpr std::string_view kLoopClosed = "the event loop has been closed";
constexpr std::string_view kWebViewGone = "failed to acquire webview reference";

// Twenty-four characters hold any 64-bit value (at most 20 digits), so the conversion always fits
// and its error code is not checked.
std::string decimal(std::uint64_t number) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
  return std::string(buffer, end);
}

// Hands a script to the page. Posted to the main thread even from the main thread itself:
// a channel may be released while the application winds down, after the run loop has
// closed and the web views are gone, and the main-thread queue refuses work from then on,
// so a late end marker never reaches for a web view that no longer exists.
std::expected<void, std::string> hand_to_page(Host& host, const std::string& webview, std::string script) {
  // Read before posting, because the web view lookup below means something only on the main
  // thread.
  bool on_main = host.on_main_thread();
  if (!host.post_to_main([&host, webview, script = std::move(script)] { host.evaluate_script(webview, script); })) {
    return std::unexpected(std::string(kLoopClosed));
  }
  // Only the main thread can tell whether the web view is still there.
  if (on_main && !host.find_webview(webview)) return std::unexpected(std::string(kWebViewGone));
  return {};
}

// Writes bytes as a JavaScript array of decimal values, e.g. bytes 0x01 0xff become [1,255]; the
// reserve allows three digits and a comma per byte plus the two brackets.
std::string byte_array(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 4 + 2);
  out += '[';
  char buffer[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ',';
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<unsigned char>(bytes[i]));
    out.append(buffer, end);
  }
  out += ']';
  return out;
}

}  // namespace

// For the string "__CHANNEL__:42" the id is 42; "__CHANNEL__:" alone, a missing prefix, a sign
// other than one leading "+" or a value above 4294967295 all end in the format error, while a
// non-string value returns the reader's own error.
std::expected<std::uint32_t, std::string> parse_channel_reference(const boost::json::value& value) {
  auto text = json::Reader<std::string>::read(value);
  if (!text) return std::unexpected(std::move(text.error()));
  std::optional<std::uint32_t> id;
  if (std::string_view(*text).starts_with(kChannelPrefix)) {
    id = parse_decimal_u32(std::string_view(*text).substr(kChannelPrefix.size()));
  }
  if (!id) {
    return std::unexpected("invalid channel value `" + *text + "`, expected a string in the `" +
                           std::string(kChannelPrefix) + "ID` format");
  }
  return *id;
}

// --- the data queue ------------------------------------------------------------------------

ChannelDataQueue& ChannelDataQueue::process() {
  // A function-local static, initialised once on first use and shared by every channel and fetch
  // call in the process.
  static ChannelDataQueue queue;
  return queue;
}

std::uint32_t ChannelDataQueue::insert(ChannelBody body, std::string webview, std::string document) {
  // The id comes from the atomic counter outside the lock; after 4294967296 inserts it wraps to 0,
  // and insert_or_assign then replaces any entry still waiting under that id.
  std::uint32_t id = next_id_.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(id, Entry{std::move(body), std::move(webview), std::move(document)});
  return id;
}

std::optional<ChannelBody> ChannelDataQueue::take(std::uint32_t id, std::string_view webview,
                                                  std::string_view document) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(id);
  // A wrong web view or document is handled exactly like an unknown id, and the entry stays in
  // place for its owner.
  if (it == entries_.end() || it->second.webview != webview || it->second.document != document) return std::nullopt;
  ChannelBody body = std::move(it->second.body);
  entries_.erase(it);
  return body;
}

// --- the native end ------------------------------------------------------------------------

struct Channel::State {
  State(Host& h, std::uint32_t i, std::string w, std::string d)
      : host(h), id(i), webview(std::move(w)), document(std::move(d)) {}

  // The last copy is gone: the page hears how many messages there were. Nothing can be
  // done about a failure here; the page then simply never hears the end.
  ~State() {
    // The end marker carries the number of indices taken, e.g. after messages 0, 1 and 2 it
    // reports index 3.
    std::string script = "window.__SHELL_INTERNALS__.runCallback(" + decimal(id) +
                         ", { end: true, index: " + decimal(counter.load(std::memory_order_relaxed)) + " })";
    (void)hand_to_page(host, webview, for_document(document, script));
  }

  Host& host;
  const std::uint32_t id;
  const std::string webview;
  const std::string document;
  std::atomic<std::uint64_t> counter{0};
};

Channel::Channel(Host& host, std::uint32_t id, std::string webview_label, std::string document)
    : state_(std::make_shared<State>(host, id, std::move(webview_label), std::move(document))) {}

std::uint32_t Channel::id() const { return state_->id; }
const std::string& Channel::webview_label() const { return state_->webview; }
const std::string& Channel::document() const { return state_->document; }

Channel::Prepared Channel::prepare(ChannelBody body) const {
  // Taken before anything else, so even a message that later fails to deliver uses up its place in
  // the order.
  std::uint64_t index = state_->counter.fetch_add(1, std::memory_order_relaxed);
  const std::string callback = decimal(state_->id);
  std::string script = "window.__SHELL_INTERNALS__.runCallback(" + callback + ", { message: ";
  // JSON shorter than kChannelInlineJsonLimit goes inline as it is; raw bytes shorter than
  // kChannelInlineBytesLimit become an ArrayBuffer literal, e.g. bytes 1,2,3 as new
  // Uint8Array([1,2,3]).buffer.
  if (auto* json = std::get_if<JsonReply>(&body); json && json->json.size() < kChannelInlineJsonLimit) {
    script += json->json;
  } else if (auto* raw = std::get_if<RawReply>(&body); raw && raw->bytes.size() < kChannelInlineBytesLimit) {
    script += "new Uint8Array(" + byte_array(raw->bytes) + ").buffer";
  } else {
    // Anything else, such as a 10000-byte JSON text or a 1024-byte buffer, is queued under a data
    // id, and the script fetches it through the channel fetch command with that id in the
    // Shell-Channel-Id header, then runs the callback with the same index once the response
    // arrives.
    std::uint32_t data_id = ChannelDataQueue::process().insert(std::move(body), state_->webview, state_->document);
    script = "window.__SHELL_INTERNALS__.invoke('plugin:__SHELL_CHANNEL__|fetch', null, { headers: { '" +
             std::string(kChannelIdHeader) + "': '" + decimal(data_id) +
             "' } }).then((response) => window.__SHELL_INTERNALS__.runCallback(" + callback +
             ", { message: response, index: " + decimal(index) + " })).catch(console.error)";
    // Returns early because the fetch script already carries the index and its own closing text.
    return {index, for_document(state_->document, script)};
  }
  script += ", index: " + decimal(index) + " })";
  return {index, for_document(state_->document, script)};
}

std::expected<void, std::string> Channel::deliver(Prepared message) const {
  return hand_to_page(state_->host, state_->webview, std::move(message.script));
}

std::expected<void, std::string> Channel::send(const boost::json::value& message) const {
  // The text comes from the JSON writer, so the body is marked well formed.
  return deliver(prepare(JsonReply{json::to_text(message), true}));
}

std::expected<void, std::string> Channel::send_bytes(std::string bytes) const {
  return deliver(prepare(RawReply{std::move(bytes)}));
}

std::expected<Channel, std::string> ArgReader<Channel>::read(const Invocation& call, const boost::json::value& value) {
  auto id = parse_channel_reference(value);
  if (!id) return std::unexpected(std::move(id.error()));
  // The channel is bound to the calling web view and document taken from the call, not from the
  // page's value, so its scripts and queued data stay with the caller.
  return Channel(call.host(), *id, call.webview().webview, call.document());
}

// --- the fetch command ---------------------------------------------------------------------

void fetch_channel_data(Invocation& call) {
  const std::string* header = find_header(call.headers(), kChannelIdHeader);
  // Digits and "+" only, so anything that is not printable ASCII fails here too.
  std::optional<std::uint32_t> id = header ? parse_decimal_u32(*header) : std::nullopt;
  if (!id) return call.reject(boost::json::value("missing channel id header"));
  // take removes the entry, so a second fetch for the same id is rejected with "data not found".
  auto body = ChannelDataQueue::process().take(*id, call.webview().webview, call.document());
  if (!body) return call.reject(boost::json::value("data not found"));
  if (auto* json = std::get_if<JsonReply>(&*body)) return call.resolve_text(std::move(json->json));
  // Anything that is not JSON is the raw alternative, answered as bytes without conversion.
  call.resolve_bytes(std::move(std::get<RawReply>(*body).bytes));
}

}  // namespace tarvelo::bridge
