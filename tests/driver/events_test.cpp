// Events through the headless driver: the event family's commands, what each emission
// evaluates in the page, and the window's own events.
#include <gtest/gtest.h>

#include "bridge/invoke.h"
#include "driver_session.h"
#include "events/event_scripts.h"
#include "page_calls.h"

namespace tarvelo {
namespace {

namespace json = boost::json;
using testing::DriverSession;
using testing::invoke;

// Two document ids of 32 hex characters each. The second stands for the page after a reload or
// navigation to another page.
const std::string kDocument = "0123456789abcdef0123456789abcdef";
const std::string kOtherDocument = "fedcba9876543210fedcba9876543210";

// Builds a listener or emit target: {"kind": kind}, with "label" added only when one is given.
// This lets the tests express both labelless kinds and the missing-label error.
json::value target(std::string_view kind, std::optional<std::string_view> label = std::nullopt) {
  json::object out{{"kind", kind}};
  if (label) out["label"] = *label;
  return out;
}

// Registers through plugin:event|listen and returns the event id from the reply, or -1 after
// recording a failure. The expected values in these tests (0, then 1, then 2 across different
// names) show that ids come from a single counter shared by all event names.
std::int64_t listen(DriverSession& session, std::string_view event, json::value on, std::uint32_t handler = 1,
                    const std::string& document = kDocument) {
  auto reply = invoke(session, "plugin:event|listen", {{"event", event}, {"target", on}, {"handler", handler}}, document);
  EXPECT_TRUE(reply.ok) << reply.value;
  return reply.ok ? reply.value.as_int64() : -1;
}

// The scripts evaluated in the page since the last look, until the application is idle.
std::vector<std::string> page_scripts(DriverSession& session) {
  std::vector<std::string> out;
  // Lines skipped while earlier calls waited for their replies are taken first, so evaluations
  // that happened during those calls are not lost. The exchange leaves skipped empty for the next
  // look.
  auto lines = std::exchange(session.skipped, {});
  // settle adds everything output up to "settled", so one look covers all evaluations made before
  // the application went idle.
  for (auto& line : session.settle()) lines.push_back(std::move(line));
  for (const auto& line : lines) {
    if (line.at("op") == "eval") out.emplace_back(line.at("script").as_string());
  }
  return out;
}

std::string in_document(const std::string& document, const std::string& script) {
  return bridge::for_document(document, script);
}

// The exact script a delivery of `event` to the listener `ids` should evaluate, wrapped for
// `document`. Tests compare against it instead of spelling out the delivery code.
std::string delivery(std::string_view event, std::string_view payload, std::vector<std::uint32_t> ids,
                     const std::string& document = kDocument) {
  return in_document(document, events::delivery_script(event, payload, ids));
}

TEST(Events, ListenerIdsRegistrationAndDelivery) {
  DriverSession session;
  // Drops the start-up evaluations, so the next look sees only what listen causes.
  page_scripts(session);  // start-up

  // The first listener gets id 0 regardless of handler number 7. The page script stores it under
  // key '0', holding handlerId 7 and the target as JSON.
  EXPECT_EQ(listen(session, "todo:changed", target("Any"), 7), 0);
  EXPECT_EQ(page_scripts(session),
            std::vector<std::string>{in_document(
                kDocument,
                "(function () {"
                "if (window['__internal_unstable_listeners_object_id__'] === void 0) { Object.defineProperty(window, "
                "'__internal_unstable_listeners_object_id__', { value: Object.create(null) }); }"
                "if (window['__internal_unstable_listeners_object_id__']['todo:changed'] === void 0) { "
                "Object.defineProperty(window['__internal_unstable_listeners_object_id__'], 'todo:changed', { value: "
                "Object.create(null) }); }"
                "const eventListeners = window['__internal_unstable_listeners_object_id__']['todo:changed'];"
                "const listener = { target: {\"kind\":\"Any\"}, handlerId: 7 };"
                "Object.defineProperty(eventListeners, '0', { value: listener, configurable: true });"
                "})()")});

  // Arguments are checked before an id is taken; nothing reaches the page or the registry.
  struct BadCall {
    json::value args;
    std::string error;
  };
  // Each case has exactly one bad argument, and the error names both the argument and the command.
  // The two handler cases fall just outside the u32 range: -1 and 2^32.
  const std::vector<BadCall> bad = {
      {{{"event", "no spaces"}, {"target", target("Any")}, {"handler", 1}},
       "invalid args `event` for command `listen`: Event name must include only alphanumeric characters, `-`, `/`, "
       "`:` and `_`."},
      {{{"event", "x"}, {"target", target("Nowhere")}, {"handler", 1}},
       "invalid args `target` for command `listen`: unknown variant `Nowhere`, expected one of `Any`, `AnyLabel`, "
       "`App`, `Window`, `Webview`, `WebviewWindow`"},
      {{{"event", "x"}, {"target", target("Window")}, {"handler", 1}},
       "invalid args `target` for command `listen`: missing field `label`"},
      {{{"event", "x"}, {"target", target("Any")}, {"handler", -1}},
       "invalid args `handler` for command `listen`: invalid value: integer `-1`, expected u32"},
      {{{"event", "x"}, {"target", target("Any")}, {"handler", 4294967296}},
       "invalid args `handler` for command `listen`: invalid value: integer `4294967296`, expected u32"},
  };
  for (const auto& call : bad) {
    auto reply = invoke(session, "plugin:event|listen", call.args, kDocument);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, json::value(call.error));
  }
  // eventId must be a number, so the string "0" is refused even though its value is valid.
  auto bad_unlisten = invoke(session, "plugin:event|unlisten", {{"event", "x"}, {"eventId", "0"}});
  EXPECT_EQ(bad_unlisten.value,
            json::value("invalid args `eventId` for command `unlisten`: invalid type: string \"0\", expected u32"));
  // None of the refused calls evaluated anything. The next listen gets id 1, so no refused call
  // used up an id.
  EXPECT_TRUE(page_scripts(session).empty());
  EXPECT_EQ(listen(session, "", target("AnyLabel", "main"), 8), 1) << "the empty name is valid";
  page_scripts(session);

  // A payload is written as JSON once; a missing one is null. A name nobody listens to
  // evaluates nothing.
  EXPECT_TRUE(invoke(session, "plugin:event|emit", {{"event", "todo:changed"}, {"payload", {{"n", 1}, {"s", "'\""}}}}).ok);
  EXPECT_EQ(page_scripts(session), std::vector<std::string>{delivery("todo:changed", R"({"n":1,"s":"'\""})", {0})});
  EXPECT_TRUE(invoke(session, "plugin:event|emit", {{"event", "todo:changed"}}).ok);
  EXPECT_EQ(page_scripts(session), std::vector<std::string>{delivery("todo:changed", "null", {0})});
  EXPECT_TRUE(invoke(session, "plugin:event|emit", {{"event", "unheard"}}).ok);
  EXPECT_TRUE(page_scripts(session).empty());

  // Unlisten removes the entry everywhere; unknown names and ids are fine.
  EXPECT_EQ(invoke(session, "plugin:event|unlisten", {{"event", "todo:changed"}, {"eventId", 0}}).value, json::value(nullptr));
  EXPECT_TRUE(invoke(session, "plugin:event|unlisten", {{"event", "nothing"}, {"eventId", 99}}).ok);
  EXPECT_TRUE(invoke(session, "plugin:event|emit", {{"event", "todo:changed"}}).ok);
  EXPECT_TRUE(page_scripts(session).empty());
  // Ids are not reused after unlisten: id 0 was freed, yet the next listener gets 2.
  EXPECT_EQ(listen(session, "again", target("Any")), 2);
  EXPECT_EQ(session.finish(), 0);
}

TEST(Events, EmitToSelectsListenersByTheirTargets) {
  DriverSession session;
  // One listener of every kind, labelled "main" where the kind has a label, plus one
  // labelled for another window: ids 0 to 6 in this order.
  const std::vector<json::value> targets = {target("Any"),          target("AnyLabel", "main"),
                                            target("App"),          target("Window", "main"),
                                            target("Webview", "main"), target("WebviewWindow", "main"),
                                            target("Window", "other")};
  // Every listener uses handler 1 on "ping", so ids 0 to 6 follow the order of targets.
  for (const auto& on : targets) listen(session, "ping", on);
  page_scripts(session);

  struct Case {
    json::value to;
    std::string ids;
  };
  // Expected id lists as they appear in the delivery call. The Any listener (0) hears every emit.
  // A labelled emit also reaches AnyLabel listeners with that label and the one listener of that
  // exact kind and label, while only the Window main emit picks up Window main (3), not AnyLabel
  // emits of other windows. For example, Window other gives [0,6].
  const std::vector<Case> cases = {
      {target("Any"), "[0,1,2,3,4,5,6]"},       {target("App"), "[0,2]"},
      {target("AnyLabel", "main"), "[0,1,3,4,5]"}, {target("Window", "main"), "[0,1,3]"},
      {target("Webview", "main"), "[0,1,4]"},   {target("WebviewWindow", "main"), "[0,1,5]"},
      {target("Window", "other"), "[0,6]"},     {target("AnyLabel", "nobody"), "[0]"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(invoke(session, "plugin:event|emit_to", {{"target", c.to}, {"event", "ping"}, {"payload", 1}}).ok);
    auto scripts = page_scripts(session);
    ASSERT_EQ(scripts.size(), 1u) << c.to;
    // Only the tail of the delivery is checked: payload 1 followed by the id list.
    EXPECT_NE(scripts[0].find("payload: 1}, " + c.ids + ")"), std::string::npos) << c.to << "\n" << scripts[0];
  }

  // The window's own events: resize, move, focus to the window (Window, WebviewWindow and
  // Any listeners); drags to every listener labelled "main".
  for (const char* name : {"shell://resize", "shell://move", "shell://focus", "shell://drag-enter", "shell://drag-over",
                           "shell://drag-drop", "shell://drag-leave", "shell://scale-change", "shell://theme-changed"}) {
    // Seven listeners for each of nine names take ids 7 to 69. The k-th name (from 0) owns the
    // block starting at 7 + 7k.
    for (const auto& on : targets) listen(session, name, on);
  }
  page_scripts(session);
  // Resize and move payloads below come out at scale factor 2 and rounded: width 1000.25 × 2 =
  // 2000.5 is reported as 2001, and y 20.5 × 2 = 41. Drag positions are not scaled, so x 3.4 is
  // reported as 3.
  session.send(json::object{{"op", "resize"}, {"width", 1000.25}, {"height", 700}});
  session.send(json::object{{"op", "move"}, {"x", 10}, {"y", 20.5}});
  // No name listened to here belongs to blur. The focus that follows delivers a null payload.
  session.send(json::object{{"op", "blur"}});
  session.send(json::object{{"op", "focus"}});
  session.send(json::object{{"op", "drag"}, {"phase", "enter"}, {"paths", json::array{"/tmp/a b.txt"}}, {"x", 3.4}, {"y", 4}});
  session.send(json::object{{"op", "drag"}, {"phase", "over"}, {"paths", json::array{"/tmp/a b.txt"}}, {"x", 5}, {"y", 6}});
  session.send(json::object{{"op", "drag"}, {"phase", "drop"}, {"paths", json::array{"/tmp/a b.txt"}}, {"x", 5}, {"y", 6}});
  session.send(json::object{{"op", "drag"}, {"phase", "leave"}});
  session.send(json::object{{"op", "scale"}, {"factor", 1}});
  session.send(json::object{{"op", "theme"}, {"theme", "dark"}});
  auto scripts = page_scripts(session);
  // Searches every evaluated script for the delivery's core text, so the order of deliveries is
  // not checked.
  auto expect_delivered = [&](std::string_view name, std::string_view payload, std::string_view ids) {
    std::string wanted = "fn({event: '" + std::string(name) + "', payload: " + std::string(payload) + "}, " +
                         std::string(ids) + ")";
    bool found = std::ranges::any_of(scripts, [&](const std::string& s) { return s.find(wanted) != std::string::npos; });
    EXPECT_TRUE(found) << wanted;
  };
  // Ids: "shell://resize" listeners are 7..13, then 14..20 for move, and so on.
  expect_delivered("shell://resize", R"({"width":2001,"height":1400})", "[7,10,12]");
  expect_delivered("shell://move", R"({"x":20,"y":41})", "[14,17,19]");
  expect_delivered("shell://focus", "null", "[21,24,26]");
  // drag-enter and drag-drop carry the paths, drag-over carries only the position, and drag-leave
  // carries null.
  expect_delivered("shell://drag-enter", R"({"paths":["/tmp/a b.txt"],"position":{"x":3,"y":4}})", "[28,29,31,32,33]");
  expect_delivered("shell://drag-over", R"({"position":{"x":5,"y":6}})", "[35,36,38,39,40]");
  expect_delivered("shell://drag-drop", R"({"paths":["/tmp/a b.txt"],"position":{"x":5,"y":6}})", "[42,43,45,46,47]");
  expect_delivered("shell://drag-leave", "null", "[49,50,52,53,54]");
  // The size here is the logical one, so the width 1000.25 appears as the whole number 1000.
  expect_delivered("shell://scale-change", R"({"scaleFactor":1,"size":{"width":1000,"height":700}})", "[56,59,61]");
  expect_delivered("shell://theme-changed", R"("dark")", "[63,66,68]");
  EXPECT_EQ(session.finish(), 0);
}

TEST(Events, DeliveriesRunOnlyInTheDocumentThatListened) {
  DriverSession session;
  // The page was reloaded, or navigated to another page, between two registrations: each
  // delivery names only its own document's listeners and runs only there.
  listen(session, "sync", target("Any"), 1, kDocument);
  listen(session, "sync", target("App"), 2, kOtherDocument);
  page_scripts(session);
  // Emitting to Window main matches only the Any listener, id 0 in the first document. The second
  // document's App listener does not match, yet that document still gets a delivery script with an
  // empty id list.
  EXPECT_TRUE(invoke(session, "plugin:event|emit_to", {{"target", target("Window", "main")}, {"event", "sync"}}).ok);
  EXPECT_EQ(page_scripts(session), (std::vector<std::string>{delivery("sync", "null", {0}, kDocument),
                                                             delivery("sync", "null", {}, kOtherDocument)}));
  EXPECT_EQ(session.finish(), 0);
}

TEST(Events, CloseRequestListenerOfTheWindowKeepsItOpen) {
  {
    // A listener of kind Any hears the request but does not stop the close.
    DriverSession session;
    // No quit is sent: the close alone ends the run, and finish returns status 0.
    listen(session, "shell://close-requested", target("Any"));
    session.send(json::object{{"op", "close"}});
    EXPECT_EQ(session.finish(), 0);
  }
  for (const char* kind : {"Window", "WebviewWindow"}) {
    DriverSession session;
    listen(session, "shell://close-requested", target(kind, "main"));
    page_scripts(session);
    // A Window or WebviewWindow listener labelled main holds the window open. Listener 0 receives
    // the request, and state still lists one window.
    session.send(json::object{{"op", "close"}});
    EXPECT_EQ(page_scripts(session), std::vector<std::string>{delivery("shell://close-requested", "null", {0})});
    session.send(json::object{{"op", "state"}});
    EXPECT_EQ(session.next("state").at("windows").as_array().size(), 1u) << kind;
    // Quit still ends the program, with status 0.
    session.send(json::object{{"op", "quit"}});
    EXPECT_EQ(session.finish(), 0);
  }
  {
    // A Window listener for another window's label changes nothing for this one.
    DriverSession session;
    listen(session, "shell://close-requested", target("Window", "other"));
    // The close goes through as if nobody listened, and the run ends by itself.
    session.send(json::object{{"op", "close"}});
    EXPECT_EQ(session.finish(), 0);
  }
}

}  // namespace
}  // namespace tarvelo
