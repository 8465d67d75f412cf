// The page's end of a reply channel (scripts/channel.js) in JavaScriptCore: ordering by
// index, the end marker, the handler and serialisation; then the native end's own scripts
// and fetch command driving it, as the message transport carries them.
#include <gtest/gtest.h>

#include <algorithm>

#include "bridge/channel.h"
#include "bridge/fake_host.h"
#include "bridge/scripts.h"
#include "bridge/transports.h"
#include "page/jsc_page.h"

namespace tarvelo::testing {
namespace {

namespace json = boost::json;

// A page with the Channel class and one channel `ch` whose handler records every message
// in `got`, and `deliver(data)` standing in for the native side's scripts.
class ChannelPage : public ::testing::Test {
 protected:
  // registered() tells whether the channel's callback is still in __SHELL_INTERNALS__.callbacks;
  // the tests treat its removal as the channel having ended.
  void SetUp() override {
    ASSERT_TRUE(page.run(bridge::scripts::channel, "channel.js"));
    page.eval(R"js(
      var got = []
      var ch = new Channel((message) => got.push(message))
      var deliver = (data) => window.__SHELL_INTERNALS__.runCallback(ch.id, data)
      var registered = () => window.__SHELL_INTERNALS__.callbacks.has(ch.id)
    )js");
  }

  JscPage page;
};

// Messages ahead of the next expected index are held back. Indices 1 and 2 wait until index 0
// arrives, and then all three are handled in a single delivery.
TEST_F(ChannelPage, MessagesAreHandledInIndexOrderWhateverOrderTheyArriveIn) {
  EXPECT_EQ(page.eval("deliver({ message: 'b', index: 1 }); got"), json::array{});
  EXPECT_EQ(page.eval("deliver({ message: 'c', index: 2 }); got"), json::array{});
  EXPECT_EQ(page.eval("deliver({ message: 'a', index: 0 }); got"), (json::array{"a", "b", "c"}))
      << "all three at the arrival of 0";
  EXPECT_EQ(page.eval("deliver({ message: 'd', index: 3 }); got"), (json::array{"a", "b", "c", "d"}));
  EXPECT_EQ(page.eval("registered()"), true) << "no end marker yet";
}

// The end marker at index 3 comes before index 2 has arrived, so the callback stays registered.
// Once message 2 is handled the channel is removed, and a later message only produces a console
// warning.
TEST_F(ChannelPage, AnEarlyEndMarkerIsKeptUntilEveryMessageBeforeItIsHandled) {
  page.eval("deliver({ message: 0, index: 0 }); deliver({ message: 1, index: 1 })");
  page.eval("deliver({ end: true, index: 3 })");
  EXPECT_EQ(page.eval("registered()"), true) << "message 2 is still to come";
  EXPECT_EQ(page.eval("deliver({ message: 2, index: 2 }); [got, registered()]"),
            (json::array{json::array{0, 1, 2}, false}))
      << "the channel ends right after message 2";

  // Records are cleared so that the console holds nothing but the warning the next delivery
  // causes.
  page.clear_records();
  page.eval("deliver({ message: 3, index: 3 })");
  auto console = page.console();
  ASSERT_EQ(console.size(), 1u);
  EXPECT_EQ(console[0].as_array()[0], "warn");
  EXPECT_TRUE(std::string_view(console[0].as_array()[1].as_string()).starts_with("[SHELL] Couldn't find callback id "))
      << "a message after the end finds no callback";
}

// The second channel receives only an end marker at index 0. It is removed without its handler
// ever running, which is why "never" must not appear in got.
TEST_F(ChannelPage, AnEndMarkerOnTimeEndsAtOnceAndSoDoesAChannelThatNeverSent) {
  EXPECT_EQ(page.eval("deliver({ message: 'x', index: 0 }); deliver({ end: true, index: 1 }); registered()"), false);
  EXPECT_EQ(page.eval(R"js(
    var silent = new Channel(() => got.push('never'))
    window.__SHELL_INTERNALS__.runCallback(silent.id, { end: true, index: 0 })
    window.__SHELL_INTERNALS__.callbacks.has(silent.id)
  )js"),
            false);
  EXPECT_EQ(page.eval("got"), json::array{"x"});
}

TEST_F(ChannelPage, TheHandlerRunsWithTheChannelAsThisAndCanBeReplaced) {
  EXPECT_EQ(page.eval(R"js(
    var calls = []
    var own = new Channel(function (message) { calls.push(['first', message, this === own]) })
    var run = (data) => window.__SHELL_INTERNALS__.runCallback(own.id, data)
    run({ message: 1, index: 0 })
    const replacement = function (message) { calls.push(['second', message, this === own]) }
    own.onmessage = replacement
    run({ message: 2, index: 1 })
    calls.push(own.onmessage === replacement)
    var quiet = new Channel()
    window.__SHELL_INTERNALS__.runCallback(quiet.id, { message: 'ignored', index: 0 })
    calls
  )js"),
            (json::array{json::array{"first", 1, true}, json::array{"second", 2, true}, true}))
      << "a channel made without a handler takes messages without failing";
}

// 'next' at index 1 waits for index 0. 'bad' throws out of runCallback, but got still shows 'next'
// handled after it, and index 2 goes on normally.
TEST_F(ChannelPage, AThrowingHandlerLosesNoLaterMessage) {
  page.eval("ch.onmessage = (m) => { got.push(m); if (m === 'bad') throw new Error('handler failed') }");
  page.eval("deliver({ message: 'next', index: 1 })");
  auto thrown = page.run("deliver({ message: 'bad', index: 0 })");
  ASSERT_FALSE(thrown) << "the handler's exception reaches the caller";
  EXPECT_NE(thrown.error().find("handler failed"), std::string::npos) << thrown.error();
  EXPECT_EQ(page.eval("deliver({ message: 'last', index: 2 }); got"), (json::array{"bad", "next", "last"}));
}

TEST_F(ChannelPage, AChannelSerialisesAsItsReferenceWhereverItIsInAPayload) {
  // A channel's reference is "__CHANNEL__:" followed by its numeric id, e.g. id 7 gives
  // "__CHANNEL__:7".
  std::string reference = "__CHANNEL__:" + std::to_string(page.eval("ch.id").to_number<std::uint32_t>());
  EXPECT_EQ(page.eval("JSON.stringify({ a: ch, list: [ch] })"),
            json::value("{\"a\":\"" + reference + "\",\"list\":[\"" + reference + "\"]}"));
  EXPECT_EQ(page.eval("ch['__SHELL_TO_IPC_KEY__']()"), json::value(reference));

  page.clear_records();
  // invoke posts the message through window.ipc, which the page records; sent() then returns it
  // parsed.
  page.eval("window.__SHELL_INTERNALS__.invoke('plugin:menu|new', { kind: 'MenuItem', handler: ch })");
  auto sent = page.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].at("payload"), (json::object{{"kind", "MenuItem"}, {"handler", reference}}))
      << "the transport's encoder writes the reference";
}

// --- the native end driving the page -------------------------------------------------------

// Answers every fetch of channel data the page has posted since the last call with the
// native fetch command, and hands the reply back as the message transport does.
int answer_fetches(JscPage& page, FakeHost& host) {
  int answered = 0;
  for (const auto& value : page.sent()) {
    const json::object& message = value.as_object();
    // Only the channel fetch commands are answered; any other posted message is skipped.
    if (message.at("cmd") != "plugin:__SHELL_CHANNEL__|fetch") continue;
    platform::Headers headers;
    for (const auto& [name, header] : message.at("options").at("headers").as_object()) {
      headers.emplace_back(std::string(name), std::string(header.as_string()));
    }
    std::optional<bridge::InvokeReply> reply;
    // The payload, the copied headers and the message's document id go into the call. The
    // responder stores the reply in place, and the check below expects fetch_channel_data to have
    // answered before it returns.
    bridge::Invocation call("fetch", bridge::InvokeBody(message.at("payload")), std::move(headers),
                            {"main", "main"}, std::string(message.at("__SHELL_DOCUMENT__").as_string()), {}, host,
                            nullptr, bridge::Responder([&reply](bridge::InvokeReply r) { reply = std::move(r); }));
    bridge::fetch_channel_data(call);
    EXPECT_TRUE(reply.has_value());
    if (!reply) continue;
    ++answered;
    // The reply becomes a script addressed to the callback and error ids the page put in its
    // message, and running it settles the page's pending fetch.
    auto script = bridge::reply_script(*reply, message.at("callback").to_number<std::uint32_t>(),
                                       message.at("error").to_number<std::uint32_t>());
    EXPECT_TRUE(page.run(script, "reply.js")) << script.substr(0, 200);
  }
  // Records are cleared so that the next call only sees fetches posted after this one.
  page.clear_records();
  return answered;
}

TEST(ChannelScripts, TheNativeEndsScriptsAndFetchesReachTheHandlerInOrderThenTheEnd) {
  JscPage page;
  ASSERT_TRUE(page.run(bridge::scripts::channel, "channel.js"));
  page.eval(R"js(
    var got = []
    var ended = null
    var ch = new Channel((message) => {
      got.push(typeof message === 'string' ? `string of ${message.length}`
        : message instanceof ArrayBuffer ? `ArrayBuffer [${new Uint8Array(message).slice(0, 3)}] of ${message.byteLength}`
        : Array.isArray(message) ? `Array of ${message.length}`
        : JSON.stringify(message))
    })
    const cleanup = ch.cleanupCallback.bind(ch)
    ch.cleanupCallback = () => { ended = got.length; cleanup() }
  )js");
  // The host collects the scripts the native channel posts; run_posted hands them over so the test
  // can choose the order they run in.
  FakeHost host;
  std::vector<std::string> scripts;
  {
    bridge::Channel channel(host, page.eval("ch.id").to_number<std::uint32_t>(), "main", page.document_id());
    ASSERT_TRUE(channel.send(json::object{{"first", true}}));
    // The 20000-character string and the 5000 raw bytes are the two messages the page has to
    // fetch, as answer_fetches answering 2 later shows. The 3-byte message arrives as an
    // ArrayBuffer.
    ASSERT_TRUE(channel.send(json::value(std::string(20000, 'j'))));
    ASSERT_TRUE(channel.send_bytes(std::string("\x07\x08\x09", 3)));
    ASSERT_TRUE(channel.send_bytes(std::string(5000, '\x01')));
    ASSERT_TRUE(channel.send(json::value("last")));
  }
  scripts = host.run_posted();
  ASSERT_EQ(scripts.size(), 6u) << "five messages and the end";

  // A page that has taken the document's place hears nothing: no handler call, no warning.
  {
    // The fresh page has its own document id, so scripts meant for the first page must run
    // silently there: nothing is logged and nothing is sent.
    JscPage reloaded;
    ASSERT_TRUE(reloaded.run(bridge::scripts::channel, "channel.js"));
    for (const auto& script : scripts) EXPECT_TRUE(reloaded.run(script)) << script.substr(0, 200);
    EXPECT_EQ(reloaded.console(), json::array{});
    EXPECT_EQ(reloaded.sent(), json::array{});
  }

  // Last sent first: the end marker arrives before everything, message 0 last of all.
  std::reverse(scripts.begin(), scripts.end());
  // With the order reversed, message 0 is handled, message 1 must be fetched first, and everything
  // after it waits in order.
  for (const auto& script : scripts) ASSERT_TRUE(page.run(script)) << script.substr(0, 200);
  EXPECT_EQ(page.eval("[got, ended]"), (json::array{json::array{"{\"first\":true}"}, nullptr}))
      << "message 0 is handled at once; 1 is still being fetched, so 2 to 4 and the end wait";

  // The page's fetches, answered by the fetch command; the one for message 3 first.
  EXPECT_EQ(answer_fetches(page, host), 2);
  // ended is 5, so cleanupCallback ran only after all five messages had been handled, and the
  // callback was removed.
  EXPECT_EQ(page.eval("[got, ended, window.__SHELL_INTERNALS__.callbacks.has(ch.id)]"),
            (json::array{json::array{"{\"first\":true}", "string of 20000", "ArrayBuffer [7,8,9] of 3",
                                     "Array of 5000", "string of 4"},
                         5, false}))
      << "raw bytes fetched by message arrive as an array of numbers; the channel ends after the last";
  // Nothing is left to fetch once both answers have been delivered.
  EXPECT_EQ(answer_fetches(page, host), 0);
}

}  // namespace
}  // namespace tarvelo::testing
