// The native end of reply channels: taking one as an argument, the three routes a message
// takes with their exact scripts, the end marker, send failures, and the fetch command.
#include <gtest/gtest.h>

#include <thread>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value_to.hpp>

#include "bridge/channel.h"
#include "bridge/command_table.h"
#include "fake_host.h"

namespace tarvelo::bridge {
namespace {

namespace json = boost::json;
using testing::FakeHost;

// Two distinct document ids, so the fetch tests can check that data queued for one document of a
// web view is refused to another document of the same web view.
constexpr std::string_view kDocument = "0123456789abcdef0123456789abcdef";
constexpr std::string_view kOtherDocument = "fedcba9876543210fedcba9876543210";

// A call made by document `document` of web view "main", whose one reply lands in `reply`.
Invocation make_call(FakeHost& host, std::string command, json::value body, std::optional<InvokeReply>& reply,
                     std::string_view document = kDocument, platform::Headers headers = {},
                     std::string webview = "main") {
  // The responder captures `reply` by reference, so the caller's optional must outlive the
  // invocation; it stays empty until the command replies.
  return Invocation(std::move(command), InvokeBody(std::move(body)), std::move(headers), {webview, webview},
                    std::string(document), {}, host, nullptr,
                    Responder([&reply](InvokeReply r) { reply = std::move(r); }));
}

std::string error_text(const std::optional<InvokeReply>& reply) {
  // Gives "(no error)" both when nothing replied and when the reply was a success, so comparing
  // against an expected message fails with a readable value instead of throwing from std::get.
  if (!reply || !std::holds_alternative<ErrorReply>(*reply)) return "(no error)";
  return json::value_to<std::string>(std::get<ErrorReply>(*reply).error);
}

std::string script_for(std::string_view body) {
  // The script a channel with id 7 bound to kDocument is expected to post, wrapped by for_document
  // with the document check; every Channel test that uses it builds its channel with id 7 and
  // kDocument.
  return for_document(kDocument, "window.__SHELL_INTERNALS__.runCallback(7, " + std::string(body) + ")");
}

TEST(ChannelArgument, ReadsReferencesAndRejectsEverythingElseWithTheArgumentError) {
  FakeHost host;
  const std::string bad = "invalid args `handler` for command `new`: invalid channel value `";
  // Each format error is `bad` + the raw string + `format`; for the empty string that gives
  // "...invalid channel value ``, expected a string...".
  const std::string format = "`, expected a string in the `__CHANNEL__:ID` format";
  struct Case {
    json::value value;
    std::optional<std::uint32_t> id;
    std::string error;
  };
  // Accepted references allow one leading '+' and the full uint32 range 0..4294967295; 4294967296
  // is rejected rather than wrapped, as are a bare or doubled sign, a minus, a space, trailing
  // junk, a lowercase prefix and no prefix. Non-string JSON gets a type error instead of the
  // format error.
  const Case cases[] = {
      {"__CHANNEL__:5", 5, ""},
      {"__CHANNEL__:+7", 7, ""},
      {"__CHANNEL__:0", 0, ""},
      {"__CHANNEL__:4294967295", 4294967295u, ""},
      {"__CHANNEL__:4294967296", {}, bad + "__CHANNEL__:4294967296" + format},
      {"__CHANNEL__:", {}, bad + "__CHANNEL__:" + format},
      {"__CHANNEL__:+", {}, bad + "__CHANNEL__:+" + format},
      {"__CHANNEL__:++1", {}, bad + "__CHANNEL__:++1" + format},
      {"__CHANNEL__:-1", {}, bad + "__CHANNEL__:-1" + format},
      {"__CHANNEL__: 1", {}, bad + "__CHANNEL__: 1" + format},
      {"__CHANNEL__:1x", {}, bad + "__CHANNEL__:1x" + format},
      {"__channel__:1", {}, bad + "__channel__:1" + format},
      {"12", {}, bad + "12" + format},
      {"", {}, bad + format},
      {12, {}, "invalid args `handler` for command `new`: invalid type: integer `12`, expected a string"},
      {nullptr, {}, "invalid args `handler` for command `new`: invalid type: null, expected a string"},
      {json::object{}, {}, "invalid args `handler` for command `new`: invalid type: map, expected a string"},
  };
  // The handler echoes the id, web view label and document, so each accepted case shows what the
  // Channel took from the invocation.
  std::vector<Command> table = {command<Channel>("new", Run::OnMainThread, {"handler"},
                                                 [](Invocation&, Channel channel) -> CommandResult {
                                                   return json::value{{"id", channel.id()},
                                                                      {"webview", channel.webview_label()},
                                                                      {"document", channel.document()}};
                                                 })};
  for (const Case& c : cases) {
    std::optional<InvokeReply> reply;
    Invocation call = make_call(host, "new", json::object{{"handler", c.value}}, reply);
    // run_command returns true even for rejected arguments; the failure arrives through the reply.
    ASSERT_TRUE(run_command(table, call));
    if (c.id) {
      ASSERT_TRUE(reply && std::holds_alternative<JsonReply>(*reply)) << json::serialize(c.value) << ": "
                                                                      << error_text(reply);
      // The expected reply is compact JSON in the handler's key order, e.g.
      // {"id":5,"webview":"main","document":"0123..."}.
      EXPECT_EQ(std::get<JsonReply>(*reply).json, "{\"id\":" + std::to_string(*c.id) +
                                                      ",\"webview\":\"main\",\"document\":\"" +
                                                      std::string(kDocument) + "\"}");
    } else {
      EXPECT_EQ(error_text(reply), c.error) << json::serialize(c.value);
    }
  }
  // Drains whatever the loop posted so it cannot leak into later checks; the scripts themselves
  // are not examined here.
  host.run_posted();

  std::optional<InvokeReply> reply;
  Invocation missing = make_call(host, "new", json::object{}, reply);
  run_command(table, missing);
  // A missing key gets its own message rather than the channel-format one.
  EXPECT_EQ(error_text(reply), "invalid args `handler` for command `new`: command new missing required key handler");
}

TEST(ChannelArgument, AnOptionalChannelMayBeNullOrAbsent) {
  FakeHost host;
  std::vector<Command> table = {command<std::optional<Channel>>(
      "new", Run::OnMainThread, {"handler"}, [](Invocation&, std::optional<Channel> channel) -> CommandResult {
        // Replies with the id or JSON null, so an explicit null and an absent key both come back
        // as "null".
        return channel ? json::value(channel->id()) : json::value(nullptr);
      })};
  for (auto [body, expected] : {std::pair{json::object{{"handler", nullptr}}, "null"},
                                std::pair{json::object{}, "null"},
                                std::pair{json::object{{"handler", "__CHANNEL__:9"}}, "9"}}) {
    std::optional<InvokeReply> reply;
    Invocation call = make_call(host, "new", body, reply);
    run_command(table, call);
    ASSERT_TRUE(reply && std::holds_alternative<JsonReply>(*reply)) << error_text(reply);
    EXPECT_EQ(std::get<JsonReply>(*reply).json, expected);
  }
}

// A JSON string whose text is `size` bytes long.
std::string json_text_of_size(std::size_t size) { return '"' + std::string(size - 2, 'j') + '"'; }

// The route depends on size: JSON text under 8192 bytes and byte strings under 1024 bytes are
// written into the callback script; at or above those sizes the body is queued and the script
// fetches it. Hence 8191 and 1023 go inline, while 8192 and 1024 are queued.
TEST(Channel, EachRouteHasItsScriptAndTheBoundariesAreWhereTheyBelong) {
  FakeHost host;
  Channel channel(host, 7, "main", std::string(kDocument));
  // The queue is process-wide, so its ids depend on earlier tests; peek_next_id is read just
  // before each send expected to queue.
  ChannelDataQueue& queue = ChannelDataQueue::process();

  // Expected script for a queued body: invoke the fetch command with the data id in the
  // Shell-Channel-Id header, hand the response to callback 7 under that message's index, and log
  // failures with console.error.
  auto fetch_script = [](std::uint32_t data_id, int index) {
    return for_document(kDocument,
                        "window.__SHELL_INTERNALS__.invoke('plugin:__SHELL_CHANNEL__|fetch', null, { headers: { "
                        "'Shell-Channel-Id': '" +
                            std::to_string(data_id) +
                            "' } }).then((response) => window.__SHELL_INTERNALS__.runCallback(7, { message: "
                            "response, index: " +
                            std::to_string(index) + " })).catch(console.error)");
  };

  ASSERT_TRUE(channel.send(json::parse(json_text_of_size(8191))));
  // Read after the inline send, which takes no data id, so it names the id the 8192-byte send
  // receives.
  std::uint32_t json_data_id = queue.peek_next_id();
  ASSERT_TRUE(channel.send(json::parse(json_text_of_size(8192))));
  ASSERT_TRUE(channel.send_bytes(std::string(1023, 'r')));
  std::uint32_t raw_data_id = queue.peek_next_id();
  ASSERT_TRUE(channel.send_bytes(std::string(1024, 'R')));
  // Inline bytes become a Uint8Array literal of decimal values, so 0x00, 0x01 and 0xff appear as
  // 0,1,255.
  ASSERT_TRUE(channel.send_bytes(std::string("\x00\x01\xff", 3)));

  std::string raw_1023 = "[";
  // 'r' is 114, giving a list of 1023 entries of 114.
  for (int i = 0; i < 1023; ++i) raw_1023 += (i ? ",114" : "114");
  raw_1023 += "]";
  // Indices 0..4 count every send whatever its route, so inline and fetched messages share one
  // sequence.
  std::vector<std::string> expected = {
      script_for("{ message: " + json_text_of_size(8191) + ", index: 0 }"),
      fetch_script(json_data_id, 1),
      script_for("{ message: new Uint8Array(" + raw_1023 + ").buffer, index: 2 }"),
      fetch_script(raw_data_id, 3),
      script_for("{ message: new Uint8Array([0,1,255]).buffer, index: 4 }"),
  };
  // run_posted returns the scripts in posting order and clears them; later tests rely on it being
  // empty when nothing new was posted.
  EXPECT_EQ(host.run_posted(), expected);

  // The queued bodies, as the fetch command will answer them.
  auto json_body = queue.take(json_data_id, "main", kDocument);
  ASSERT_TRUE(json_body && std::holds_alternative<JsonReply>(*json_body));
  EXPECT_EQ(std::get<JsonReply>(*json_body).json, json_text_of_size(8192));
  auto raw_body = queue.take(raw_data_id, "main", kDocument);
  ASSERT_TRUE(raw_body && std::holds_alternative<RawReply>(*raw_body));
  EXPECT_EQ(std::get<RawReply>(*raw_body).bytes, std::string(1024, 'R'));
}

TEST(Channel, TheLastCopyEndsTheChannelWithTheNumberOfMessagesSent) {
  FakeHost host;
  {
    Channel channel(host, 7, "main", std::string(kDocument));
    Channel copy = channel;
    // Copies share one counter, so the send through `copy` gets index 1.
    ASSERT_TRUE(channel.send(json::value(1)));
    ASSERT_TRUE(copy.send(json::value(2)));
    { Channel dropped = copy; }
    EXPECT_EQ(host.run_posted(), (std::vector<std::string>{script_for("{ message: 1, index: 0 }"),
                                                           script_for("{ message: 2, index: 1 }")}))
        << "copies share one counter, and dropping one copy ends nothing";
    // Assignment releases this object's share of channel 7 while `copy` still holds it, so nothing
    // ends yet.
    channel = Channel(host, 8, "main", std::string(kDocument));  // the first channel loses a copy
    EXPECT_TRUE(host.run_posted().empty());
  }
  // Leaving the scope destroys `copy` before `channel`, so channel 7's end (after two messages,
  // index 2) comes before channel 8's, which sent nothing and ends at 0.
  EXPECT_EQ(host.run_posted(),
            (std::vector<std::string>{
                script_for("{ end: true, index: 2 }"),
                for_document(kDocument, "window.__SHELL_INTERNALS__.runCallback(8, { end: true, index: 0 })")}))
      << "the end carries the number of messages sent; a channel that sent nothing ends at 0";

  { Channel unbound(host, 9, "main", ""); }
  // With an empty document, the script is posted without the for_document wrapper.
  EXPECT_EQ(host.run_posted(),
            std::vector<std::string>{"window.__SHELL_INTERNALS__.runCallback(9, { end: true, index: 0 })"})
      << "a call that named no document gets scripts without the document check";
}

TEST(Channel, ASendThatCannotReachTheWebViewFailsButUsesUpItsIndex) {
  FakeHost host;
  Channel channel(host, 7, "main", std::string(kDocument));

  host.loop_open = false;
  // The failed send still consumes index 0, so the next successful message is index 1.
  EXPECT_EQ(channel.send(json::value("lost")).error(), "the event loop has been closed");
  host.loop_open = true;
  // Off the main thread the send still succeeds, and its script shows up in run_posted.
  host.main_thread = false;
  ASSERT_TRUE(channel.send(json::value("kept")));
  EXPECT_EQ(host.run_posted(), std::vector<std::string>{script_for("{ message: \"kept\", index: 1 }")});

  host.main_thread = true;
  host.webviews.clear();
  // With no web views registered, the send fails on the web view lookup.
  EXPECT_EQ(channel.send_bytes("x").error(), "failed to acquire webview reference");

  // Released once the loop has closed (as at exit): nothing is handed over any more.
  host.loop_open = false;
  // The old channel 7 is released while the loop is closed, so its end marker is never posted.
  channel = Channel(host, 8, "main", "");
  host.loop_open = true;
  EXPECT_TRUE(host.run_posted().empty());
}

TEST(Channel, ConcurrentSendersGetDistinctConsecutiveIndices) {
  FakeHost host;
  host.main_thread = false;
  constexpr int kThreads = 4;
  constexpr int kEach = 250;
  {
    Channel channel(host, 7, "main", "");
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
      // Each thread holds its own copy, so all four share the counter, and the end comes only
      // after every copy and the original are gone.
      senders.emplace_back([copy = channel] {
        for (int i = 0; i < kEach; ++i) ASSERT_TRUE(copy.send(json::value(i)));
      });
    }
    for (auto& sender : senders) sender.join();
  }
  std::vector<std::string> scripts = host.run_posted();
  // 1000 messages plus one end marker.
  ASSERT_EQ(scripts.size(), kThreads * kEach + 1u);
  std::vector<bool> seen(kThreads * kEach, false);
  // Indices must cover 0..999 with no repeats; their order in the posting is not checked.
  for (std::size_t i = 0; i + 1 < scripts.size(); ++i) {
    auto at = scripts[i].find("index: ");
    ASSERT_NE(at, std::string::npos);
    // "index: " is 7 characters; stoi stops at the character after the number.
    int index = std::stoi(scripts[i].substr(at + 7));
    ASSERT_TRUE(index >= 0 && index < kThreads * kEach && !seen[index]) << scripts[i];
    seen[index] = true;
  }
  // The end is posted last, once the last copy goes, and its index is the message count, 1000.
  EXPECT_EQ(scripts.back(), "window.__SHELL_INTERNALS__.runCallback(7, { end: true, index: 1000 })");
}

// --- the fetch command ------------------------------------------------------------------------

std::optional<InvokeReply> fetch(FakeHost& host, std::optional<std::string> header,
                                 std::string_view document = kDocument, std::string webview = "main") {
  std::optional<InvokeReply> reply;
  platform::Headers headers;
  // The header is added in lowercase, and only when one is given, so the absent case sends no
  // header at all.
  if (header) headers.emplace_back("shell-channel-id", *header);
  Invocation call = make_call(host, "fetch", nullptr, reply, document, std::move(headers), std::move(webview));
  // The reply is already filled when fetch_channel_data returns, so the helper can return it
  // directly.
  fetch_channel_data(call);
  return reply;
}

TEST(ChannelFetch, UnusableHeadersAndUnknownIds) {
  FakeHost host;
  // Every unusable header (absent, empty, non-numeric, negative, doubled plus, leading space, past
  // uint32, trailing DEL, non-ASCII) gets the same error, unlike a bad channel argument, whose
  // error names the value.
  for (std::optional<std::string> header :
       {std::optional<std::string>{}, std::optional<std::string>{""}, std::optional<std::string>{"abc"},
        std::optional<std::string>{"-1"}, std::optional<std::string>{"++1"}, std::optional<std::string>{" 1"},
        std::optional<std::string>{"4294967296"}, std::optional<std::string>{"1\x7f"},
        std::optional<std::string>{"\xc3\xa9"}}) {
    EXPECT_EQ(error_text(fetch(host, header)), "missing channel id header") << header.value_or("(absent)");
  }
  // An id 1000 past the next one to be handed out cannot be queued yet, so a well-formed header
  // gets "data not found".
  std::uint32_t unused = ChannelDataQueue::process().peek_next_id() + 1000;
  EXPECT_EQ(error_text(fetch(host, std::to_string(unused))), "data not found");
}

TEST(ChannelFetch, AnswersEachBodyOnceAsItWasSentAndOnlyToItsOwnDocument) {
  FakeHost host;
  ChannelDataQueue& queue = ChannelDataQueue::process();
  std::uint32_t json_id = queue.insert(JsonReply{"{\"big\":true}"}, "main", std::string(kDocument));
  std::uint32_t raw_id = queue.insert(RawReply{std::string("\0\x01", 2)}, "main", std::string(kDocument));
  EXPECT_EQ(raw_id, json_id + 1) << "data ids are sequential";

  // Entries are bound to their web view and document; each of the three mismatches below answers
  // "data not found".
  EXPECT_EQ(error_text(fetch(host, std::to_string(json_id), kOtherDocument)), "data not found")
      << "another document of the same web view";
  EXPECT_EQ(error_text(fetch(host, std::to_string(json_id), "")), "data not found") << "a call naming no document";
  EXPECT_EQ(error_text(fetch(host, std::to_string(json_id), kDocument, "other")), "data not found")
      << "another web view";

  // A leading '+' is accepted here, as in channel references.
  auto json_reply = fetch(host, "+" + std::to_string(json_id));
  ASSERT_TRUE(json_reply && std::holds_alternative<JsonReply>(*json_reply)) << error_text(json_reply);
  EXPECT_EQ(std::get<JsonReply>(*json_reply).json, "{\"big\":true}") << "the refused fetches left the entry in place";
  // A successful fetch removes the entry, so a second fetch fails.
  EXPECT_EQ(error_text(fetch(host, std::to_string(json_id))), "data not found") << "fetched at most once";

  auto raw_reply = fetch(host, std::to_string(raw_id));
  ASSERT_TRUE(raw_reply && std::holds_alternative<RawReply>(*raw_reply)) << error_text(raw_reply);
  EXPECT_EQ(std::get<RawReply>(*raw_reply).bytes, std::string("\0\x01", 2));
  // The raw entry, like the JSON one, can be fetched only once.
  EXPECT_EQ(error_text(fetch(host, std::to_string(raw_id))), "data not found");
}

}  // namespace
}  // namespace tarvelo::bridge
