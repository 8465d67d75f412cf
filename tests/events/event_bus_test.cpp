// Names, targets and the emission rules of the event bus, without a page.
#include <gtest/gtest.h>

#include <thread>

#include <boost/json/parse.hpp>

#include "events/event_bus.h"

namespace tarvelo::events {
namespace {

namespace json = boost::json;

TEST(EventNames, LettersAndDigitsOfAnyScriptAndFourMarks) {
  // The empty name is valid; whitespace, dots, quotes, backslashes, an emoji and a lone invalid
  // UTF-8 byte are not.
  for (std::string_view good : {"", "a", "todo:changed", "deep-link://new-url", "x_y/z", "über", "日本語", "٣٤", "Ⅻ"}) {
    EXPECT_TRUE(is_valid_event_name(good)) << good;
  }
  for (std::string_view bad : {" ", "a b", "a.b", "a'b", "a\\b", "a\"b", "tab\t", "emoji😀", "\xff", "a\n"}) {
    EXPECT_FALSE(is_valid_event_name(bad)) << bad;
  }
}

TEST(EventTargets, ReadAndWrittenInTheirOneForm) {
  // Reads a target from parsed JSON and returns the value or the error text.
  auto read = [](const char* text) { return tarvelo::json::read<EventTarget>(boost::json::parse(text)); };
  // An Any target drops the label it was given, and written targets put kind first and keep the
  // label's escapes.
  EXPECT_EQ(to_json(*read(R"({"kind":"Any","label":"ignored"})")), R"({"kind":"Any"})");
  EXPECT_EQ(to_json(*read(R"({"label":"m\"ain","kind":"WebviewWindow"})")), R"({"kind":"WebviewWindow","label":"m\"ain"})");
  EXPECT_EQ(read(R"("Any")").error(), "invalid type: string \"Any\", expected internally tagged enum EventTarget");
  EXPECT_EQ(read(R"({})").error(), "missing field `kind`");
  // An App target accepts a non-string label without error, whereas a Webview target requires its
  // label to be a string.
  EXPECT_EQ(read(R"({"kind":"App","label":1})").has_value(), true);
  EXPECT_EQ(read(R"({"kind":"Webview","label":1})").error(), "invalid type: integer `1`, expected a string");
}

// The bus's delivery function either records (web view, script) or, when loop_open is false, fails
// as a closed event loop would.
struct Harness {
  std::vector<std::pair<std::string, std::string>> scripts;  // (web view, script)
  bool loop_open = true;
  EventBus bus{[this](const std::string& webview, std::string script) -> std::expected<void, std::string> {
    if (!loop_open) return std::unexpected(std::string("the event loop has been closed"));
    scripts.emplace_back(webview, std::move(script));
    return {};
  }};
};

TEST(EventBus, IdsAreTakenEvenWhenRegistrationFails) {
  Harness h;
  h.bus.add_webview("main");
  // Ids start at 0. The failed registration still consumes id 1, so the native listener gets 2 and
  // the next page listener gets 3.
  EXPECT_EQ(h.bus.listen_page("main", "", "a", EventTarget::any(), 1), 0u);
  h.loop_open = false;
  auto failed = h.bus.listen_page("main", "", "a", EventTarget::any(), 2);
  EXPECT_EQ(failed.error(), "the event loop has been closed");
  h.loop_open = true;
  EXPECT_EQ(h.bus.listen_native("a", EventTarget::any(), [](const Event&) {}), 2u);
  EXPECT_EQ(h.bus.listen_page("main", "", "a", EventTarget::any(), 3), 3u);
  // The failed registration left nothing behind: deliveries name 0 and 3 only.
  h.scripts.clear();
  ASSERT_TRUE(h.bus.emit_to_all("a", nullptr));
  ASSERT_EQ(h.scripts.size(), 1u);
  // The delivery script lists the page listener ids it targets, [0,3], while native id 2 receives
  // no script.
  EXPECT_NE(h.scripts[0].second.find("payload: null}, [0,3])"), std::string::npos) << h.scripts[0].second;
}

TEST(EventBus, AFailedDeliveryStopsTheEmission) {
  Harness h;
  h.bus.add_webview("main");
  int native_calls = 0;
  ASSERT_TRUE(h.bus.listen_page("main", "", "a", EventTarget::any(), 1));
  h.bus.listen_native("a", EventTarget::any(), [&](const Event&) { ++native_calls; });
  h.loop_open = false;
  // The page delivery fails first and ends the emission, so the native listener is never called.
  EXPECT_EQ(h.bus.emit_to_all("a", nullptr).error(), "the event loop has been closed");
  EXPECT_EQ(native_calls, 0);
  // The name is checked before anything is delivered.
  EXPECT_EQ(h.bus.emit_to_all("bad name", nullptr).error(),
            "only alphanumeric, '-', '/', ':', '_' permitted for event names: bad name");
}

TEST(EventBus, NativeListenersRunAfterTheLocksAndMayUseTheBus) {
  Harness h;
  h.bus.add_webview("main");
  ASSERT_TRUE(h.bus.listen_page("main", "", "pong", EventTarget::any(), 1));
  std::vector<std::string> heard;
  // The page listener took id 0, so this native listener is id 1, which is the id it unlistens
  // from inside its own handler.
  h.bus.listen_native("ping", EventTarget::window("main"), [&](const Event& event) {
    heard.push_back(std::string(event.payload_json) + "#" + std::to_string(event.id));
    // From inside a handler: another emission, a registration and a removal.
    json::value payload = "back";
    EXPECT_TRUE(h.bus.emit_to_all("pong", &payload));
    EXPECT_TRUE(h.bus.listen_page("main", "", "other", EventTarget::any(), 2));
    h.bus.unlisten("ping", event.id);
  });
  json::value payload = {{"n", 1}};
  ASSERT_TRUE(h.bus.emit_to_window("main", "ping", &payload));
  ASSERT_TRUE(h.bus.emit_to_window("main", "ping", &payload));  // unlistened by now
  ASSERT_TRUE(h.bus.emit_to_webview("main", "ping", &payload));
  // Heard once, with the payload's JSON text and its listener id, 1.
  EXPECT_EQ(heard, std::vector<std::string>{R"({"n":1}#1)"});
  ASSERT_EQ(h.scripts.size(), 3u);  // two registrations and the pong
  // The scripts are the registration of pong, the pong emission, then the registration of "other";
  // the emission at index 1 names only listener 0, because "other" was registered afterwards.
  EXPECT_NE(h.scripts[1].second.find("payload: \"back\"}, [0])"), std::string::npos);
}

TEST(EventBus, EmissionsFromManyThreadsWhileListenersComeAndGo) {
  std::mutex scripts_mutex;
  // Deliveries take a lock, since they arrive from four threads at once.
  EventBus bus([&](const std::string&, std::string) -> std::expected<void, std::string> {
    std::lock_guard lock(scripts_mutex);
    return {};
  });
  bus.add_webview("main");
  std::atomic<int> heard = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        auto id = bus.listen_page("main", "", "e" + std::to_string(t), EventTarget::any(), 1);
        auto native = bus.listen_native("e", EventTarget::any(), [&](const Event&) { ++heard; });
        // Emitting "e" reaches the native listeners of "e"; the page listeners listen on "e0" to
        // "e3", so they are not delivered to here.
        EXPECT_TRUE(bus.emit_to_all("e", nullptr));
        bus.unlisten("e" + std::to_string(t), *id);
        bus.unlisten("e", native);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Each emission hears at least the listener its own thread registered.
  EXPECT_GE(heard.load(), 2000);
  auto last = bus.listen_native("x", EventTarget::any(), [](const Event&) {});
  // Each iteration takes two ids, and 4 x 500 x 2 = 4000 ids are numbered 0 to 3999, so the next
  // is 4000; unlistening frees none of them.
  EXPECT_EQ(last, 4000u) << "one id per registration, page or native";
}

}  // namespace
}  // namespace tarvelo::events
