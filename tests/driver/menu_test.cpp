// The menu family through the whole application on the headless backend: menus the page
// builds and installs, context menus, the items' notifications on their channels, the
// replies that describe items, and bad input that answers its text and changes nothing.
#include <gtest/gtest.h>

#include <set>

#include "driver_session.h"
#include "page_calls.h"

namespace tarvelo::testing {
// Gtest's EXPECT_EQ and its failure messages need these for Reply; they sit in Reply's own
// namespace so argument-dependent lookup finds them. Two replies are equal when both the ok flag
// and the JSON value match, and a reply prints as "ok " or "error " followed by its serialized
// value.
inline bool operator==(const Reply& a, const Reply& b) { return a.ok == b.ok && a.value == b.value; }
inline std::ostream& operator<<(std::ostream& out, const Reply& reply) {
  return out << (reply.ok ? "ok " : "error ") << boost::json::serialize(reply.value);
}
}  // namespace tarvelo::testing

namespace tarvelo {
namespace {

namespace json = boost::json;
using testing::DriverSession;
using testing::invoke;
using testing::Reply;

// Every menu call in this file is sent as this document, and heard() expects each callback script
// to be guarded by the same id.
constexpr std::string_view kDocument = "0123456789abcdef0123456789abcdef";

// Prefixes the command with the plugin name and parses the argument text as JSON, so malformed
// argument text throws here before anything is sent.
Reply menu(DriverSession& session, const std::string& command, std::string_view args) {
  return invoke(session, "plugin:menu|" + command, json::parse(args), std::string(kDocument));
}

// The reply's value, which must be a success.
json::value ok(const Reply& reply) {
  // A non-fatal check: a failed reply is reported but its value is still returned, so the test
  // goes on and later checks show what followed.
  EXPECT_TRUE(reply.ok) << reply;
  return reply.value;
}

// Item descriptions are arrays whose element 0 is the resource id. Turning it into decimal text
// lets tests splice it into JSON argument strings such as {"rid":7}.
std::string rid_of(const json::value& description) { return std::to_string(description.at(0).to_number<std::int64_t>()); }

// Sends one state request and blocks until the matching state line arrives.
json::object state(DriverSession& session) {
  session.send(json::object{{"op", "state"}});
  return session.next("state");
}

// The scripts the page was sent while the driver settled.
std::vector<std::string> scripts(DriverSession& session) {
  // Only the lines whose op is "eval" are kept; settle() returns everything the driver emitted
  // until it went idle.
  std::vector<std::string> out;
  for (const auto& line : session.settle()) {
    if (line.at("op") == "eval") out.emplace_back(line.at("script").as_string());
  }
  return out;
}

// Whether the channel's message `id` was sent, to the document that gave the channel only.
bool heard(const std::vector<std::string>& sent, std::uint32_t channel, std::string_view id) {
  // For channel 5 and id "save" the searched text is runCallback(5, { message: "save". Only the
  // first script containing it is judged, and it counts only if it begins with the document guard.
  // A missing message and an unguarded one both give false.
  const std::string expected = "runCallback(" + std::to_string(channel) + ", { message: \"" + std::string(id) + "\"";
  const std::string guard = "if (window.__SHELL_DOCUMENT__ === \"" + std::string(kDocument) + "\") { ";
  for (const auto& script : sent) {
    if (script.find(expected) != std::string::npos) return script.starts_with(guard);
  }
  return false;
}

// A depth-first search through nested "items" arrays. Every item visited must carry a string "id",
// otherwise the boost accessors throw.
const json::value* find_item(const json::value& item, std::string_view id) {
  if (item.at("id").as_string() == id) return &item;
  if (const auto* items = item.as_object().if_contains("items")) {
    for (const auto& child : items->as_array()) {
      if (const auto* found = find_item(child, id)) return found;
    }
  }
  return nullptr;
}

// The state is kept in a static so the returned pointer stays valid after return. Each call
// overwrites it, though, so a pointer from an earlier call must not be used after the next one.
// Only the children of the bar's top-level submenus are searched, not the bar itself.
const json::value* installed_item(DriverSession& session, std::string_view id) {
  static json::object last;
  last = state(session);
  for (const auto& submenu : last.at("menu").at("items").as_array()) {
    if (const auto* found = find_item(submenu, id)) return found;
  }
  return nullptr;
}

// Fire and forget: nothing is awaited here, and the resulting scripts are collected by a later
// scripts() call.
void pick(DriverSession& session, std::string_view id) {
  session.send(json::object{{"op", "menu-action"}, {"id", id}});
}

TEST(MenuFamily, APageMenuInstalledAsTheMenuBarReportsPicksOnItsChannels) {
  DriverSession session;
  // The handler names channel 5, which heard() later checks. The reply for a new item is the
  // two-element array [rid, id].
  const auto save = ok(menu(session, "new", R"({"kind":"MenuItem","handler":"__CHANNEL__:5",
      "options":{"id":"save","text":"Save","accelerator":"CmdOrCtrl+Shift+K"}})"));
  EXPECT_EQ(save.at(1), "save");
  EXPECT_EQ(save.as_array().size(), 2u);
  // The submenu's items mix a reference to an existing resource, given as [rid, kind], with inline
  // descriptions of a check item, a separator and a predefined Copy with its own text.
  const auto file = ok(menu(session, "new", R"({"kind":"Submenu","handler":"__CHANNEL__:1","options":{"text":"File",
      "items":[[)" + rid_of(save) + R"(,"MenuItem"],
               {"id":"wrap","text":"Wrap lines","checked":true,"handler":"__CHANNEL__:6"},
               {"item":"Separator"},
               {"item":"Copy","text":"Copy that"}]}})"));
  const auto bar = ok(menu(session, "new", R"({"kind":"Menu","handler":"__CHANNEL__:2","options":{"items":[[)" +
                                                rid_of(file) + R"(,"Submenu"]]}})"));

  // The first replacement hands back the default menu.
  const auto replaced = ok(menu(session, "set_as_app_menu", R"({"rid":)" + rid_of(bar) + "}"));
  // Replacing the menu bar returns a description of the menu it displaced, here the default menu.
  ASSERT_TRUE(replaced.is_array());
  const auto default_items = ok(menu(session, "items", R"({"rid":)" + rid_of(replaced) + R"(,"kind":"Menu"})"));
  // The default menu's six top-level submenus, which are also checked in
  // TheDefaultMenuAndItemDescriptions.
  EXPECT_EQ(default_items.as_array().size(), 6u);

  const json::value* shown = installed_item(session, "save");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->at("text"), "Save");
  // The accelerator is reported in the backend's normalized form: "CmdOrCtrl+Shift+K" comes back
  // as "Shift+Primary+k".
  EXPECT_EQ(shown->at("accelerator"), "Shift+Primary+k");
  // This fetches the "wrap" check item and invalidates the earlier `shown` pointer, which is not
  // used again.
  const json::value* copy = installed_item(session, "wrap");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->at("checked"), true);

  pick(session, "save");
  EXPECT_TRUE(heard(scripts(session), 5, "save"));
  pick(session, "wrap");
  EXPECT_TRUE(heard(scripts(session), 6, "wrap"));
  // A fresh state read is needed because installed_item's pointer reflects only the state at the
  // time of its call.
  EXPECT_EQ(installed_item(session, "wrap")->at("checked"), false) << "picking a check item flips its mark";

  // Changes show at once; a disabled item cannot be picked.
  ok(menu(session, "set_text", R"({"rid":)" + rid_of(save) + R"(,"kind":"MenuItem","text":"Save all"})"));
  // Both changes go to the resource behind the installed bar, so the next state read shows them
  // without installing again.
  ok(menu(session, "set_enabled", R"({"rid":)" + rid_of(save) + R"(,"kind":"MenuItem","enabled":false})"));
  EXPECT_EQ(installed_item(session, "save")->at("text"), "Save all");
  pick(session, "save");
  // The disabled item sends nothing on its channel, so heard() finds no matching script.
  EXPECT_FALSE(heard(scripts(session), 5, "save"));

  // Predefined items carry their own action and text, and send nothing.
  const json::object shown_state = state(session);
  // Index 0 of the bar is the File submenu, and index 3 inside it is the predefined Copy that kept
  // the page's text.
  const json::value& file_menu = shown_state.at("menu").at("items").at(0);
  EXPECT_EQ(file_menu.at("items").at(3).at("text"), "Copy that");
  EXPECT_EQ(file_menu.at("items").at(3).at("kind"), "copy");

  // The second replacement hands back the page's own menu, under a new id.
  const auto again = ok(menu(session, "set_as_app_menu", R"({"rid":)" + rid_of(replaced) + "}"));
  EXPECT_EQ(again.at(1), bar.at(1));
  EXPECT_NE(again.at(0), bar.at(0));
}

TEST(MenuFamily, TheDefaultMenuAndItemDescriptions) {
  DriverSession session;
  // create_default builds a fresh default menu and returns its description, whose element 0 is the
  // rid.
  const auto made = ok(menu(session, "create_default", "{}"));
  const std::string rid = rid_of(made);
  // Listing the same menu twice checks that the child ids are stable while each listing issues new
  // resource ids.
  const auto first = ok(menu(session, "items", R"({"rid":)" + rid + R"(,"kind":"Menu"})")).as_array();
  const auto second = ok(menu(session, "items", R"({"rid":)" + rid + R"(,"kind":"Menu"})")).as_array();
  ASSERT_EQ(first.size(), 6u);
  std::set<std::string> ids;
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].at(2), "Submenu");
    EXPECT_EQ(first[i].at(1), second[i].at(1)) << "the same children";
    EXPECT_NE(first[i].at(0), second[i].at(0)) << "each under a fresh resource id";
    ids.emplace(first[i].at(1).as_string());
  }
  EXPECT_TRUE(ids.contains("__shell_window_menu__"));
  EXPECT_TRUE(ids.contains("__shell_help_menu__"));

  // get looks an item up by id and returns its description. An unknown id is answered with null
  // rather than an error.
  const auto window_menu = ok(menu(session, "get", R"({"rid":)" + rid + R"(,"kind":"Menu","id":"__shell_window_menu__"})"));
  EXPECT_EQ(ok(menu(session, "text", R"({"rid":)" + rid_of(window_menu) + R"(,"kind":"Submenu"})")), "Window");
  EXPECT_EQ(ok(menu(session, "get", R"({"rid":)" + rid + R"(,"kind":"Menu","id":"nothing"})")), nullptr);
  // Element 1 of the Window submenu's children is expected to be the predefined Zoom item.
  const auto zoom = ok(menu(session, "items", R"({"rid":)" + rid_of(window_menu) + R"(,"kind":"Submenu"})")).at(1);
  EXPECT_EQ(zoom.at(2), "Predefined");
  EXPECT_EQ(ok(menu(session, "text", R"({"rid":)" + rid_of(zoom) + R"(,"kind":"Predefined"})")), "Zoom");
}

TEST(MenuFamily, ChildrenAreAddedAndRemovedInPlace) {
  DriverSession session;
  const auto container = ok(menu(session, "new", R"({"kind":"Submenu","options":{"text":"Edit"}})"));
  const std::string rid = rid_of(container);
  // `extra` must start with a comma, since it is appended after the "kind" field inside the same
  // JSON object.
  const auto at = [&](std::string command, std::string extra) {
    return menu(session, command, R"({"rid":)" + rid + R"(,"kind":"Submenu")" + extra + "}");
  };
  // Collects the id (element 1) of each child description, in order.
  const auto ids = [&] {
    std::vector<std::string> out;
    const json::value items = ok(at("items", ""));
    for (const auto& item : items.as_array()) out.emplace_back(item.at(1).as_string());
    return out;
  };
  // Traced order: append gives [b,c], prepend gives [a,b,c], inserting x,y at 1 gives [a,x,y,b,c],
  // and position 99 lies past the end, so z is appended.
  ok(at("append", R"(,"items":[{"id":"b","text":"B"},{"id":"c","text":"C"}])"));
  ok(at("prepend", R"(,"items":[{"id":"a","text":"A"}])"));
  ok(at("insert", R"(,"items":[{"id":"x","text":"X"},{"id":"y","text":"Y"}],"position":1)"));
  ok(at("insert", R"(,"items":[{"id":"z","text":"Z"}],"position":99)"));
  EXPECT_EQ(ids(), (std::vector<std::string>{"a", "x", "y", "b", "c", "z"}));

  // Removing position 1 leaves [a,y,b,c,z] and returns the removed item's description.
  const auto removed = ok(at("remove_at", R"(,"position":1)"));
  EXPECT_EQ(removed.at(1), "x");
  EXPECT_EQ(removed.at(2), "MenuItem");
  // Position 5 is one past the last of the five remaining children, so nothing is removed and null
  // comes back.
  EXPECT_EQ(ok(at("remove_at", R"(,"position":5)")), nullptr);
  const auto y = ok(at("get", R"(,"id":"y")"));
  // Removing by reference leaves [a,b,c,z]. A second removal of the same item fails because it is
  // no longer a child.
  ok(at("remove", R"(,"item":[)" + rid_of(y) + R"(,"MenuItem"])"));
  EXPECT_EQ(at("remove", R"(,"item":[)" + rid_of(y) + R"(,"MenuItem"])"),
            (Reply{false, "menu error: This menu item is not a child of this `Menu` or `Submenu`"}));

  // A failing append of three items adds none of them.
  const auto failed = at("append", R"(,"items":[{"id":"p","text":"P"},{"id":"q","text":"Q"},[4242,"MenuItem"]])");
  EXPECT_EQ(failed, (Reply{false, "The resource id 4242 is invalid."}));
  // p and q are absent, so validation of every entry happens before any child is added.
  EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b", "c", "z"}));
}

TEST(MenuFamily, BadInputIsAnsweredWithItsTextAndChangesNothing) {
  DriverSession session;
  // One resource of each kind is made so the cases can pair a rid with the wrong kind, or a
  // command with a kind that does not support it.
  const std::string item = rid_of(ok(menu(session, "new", R"({"kind":"MenuItem","options":{"text":"Item"}})")));
  const std::string check = rid_of(ok(menu(session, "new", R"({"kind":"Check","options":{"text":"On"}})")));
  const std::string sub = rid_of(ok(menu(session, "new", R"({"kind":"Submenu","options":{"text":"Sub"}})")));
  const std::string outer =
      rid_of(ok(menu(session, "new", R"({"kind":"Submenu","options":{"text":"Outer","items":[[)" + sub + R"(,"Submenu"]]}})")));
  const std::string bar = rid_of(ok(menu(session, "new", R"({"kind":"Menu"})")));
  // An image resource, so a menu command can be given a rid that belongs to another plugin's type.
  const std::string image = std::to_string(
      ok(invoke(session, "plugin:image|new", json::parse(R"({"rgba":[1,2,3,4],"width":1,"height":1})"))).to_number<std::int64_t>());

  struct Case {
    std::string command;
    std::string args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"text", R"({"rid":4242,"kind":"MenuItem"})", "The resource id 4242 is invalid."},
      {"text", R"({"rid":)" + item + R"(,"kind":"Check"})", "The resource id " + item + " is invalid."},
      {"text", R"({"rid":)" + image + R"(,"kind":"MenuItem"})", "The resource id " + image + " is invalid."},
      {"is_checked", R"({"rid":)" + item + "}", "The resource id " + item + " is invalid."},
      {"text", R"({"rid":)" + bar + R"(,"kind":"Menu"})", "unexpected menu item kind"},
      {"set_accelerator", R"({"rid":)" + sub + R"(,"kind":"Submenu","accelerator":"K"})", "unexpected menu item kind"},
      {"popup", R"({"rid":)" + item + R"(,"kind":"MenuItem","window":null,"at":null})", "unexpected menu item kind"},
      {"new", R"({"kind":"Gadget"})",
       "invalid args `kind` for command `new`: unknown variant `Gadget`, expected one of `Menu`, `MenuItem`, "
       "`Predefined`, `Submenu`, `Check`, `Icon`"},
      {"new", R"({"kind":"Predefined","options":{"item":"Teleport"}})",
       "invalid args `options` for command `new`: unknown variant `Teleport`, expected one of `Separator`, `Copy`, "
       "`Cut`, `Paste`, `SelectAll`, `Undo`, `Redo`, `Minimize`, `Maximize`, `Fullscreen`, `Hide`, `HideOthers`, "
       "`ShowAll`, `CloseWindow`, `Quit`, `About`, `Services`, `BringAllToFront`"},
      {"append", R"({"rid":)" + sub + R"(,"kind":"Submenu","items":[{"id":"untitled"}]})",
       "invalid args `items` for command `append`: missing field `text`"},
      {"set_accelerator", R"({"rid":)" + item + R"(,"kind":"MenuItem","accelerator":"Ctrl+"})",
       "menu error: Found empty token while parsing accelerator: Ctrl+"},
      {"set_accelerator", R"({"rid":)" + item + R"(,"kind":"MenuItem","accelerator":"K+Shift"})",
       "menu error: Invalid accelerator format: \"K+Shift\", an accelerator should have the modifiers first and "
       "only one main key, for example: \"Shift + Alt + K\""},
      {"new", R"({"kind":"MenuItem","options":{"text":"T","accelerator":"Ctrl+Hyper"}})",
       "menu error: Couldn't recognize \"Hyper\" as a valid accelerator key"},
      {"set_icon", R"({"rid":)" + sub + R"(,"kind":"Submenu","icon":"/tmp/icon.png"})",
       "expected RGBA image data, found a file path"},
      {"set_icon", R"({"rid":)" + sub + R"(,"kind":"Submenu","icon":[137,80,78,71]})",
       "expected RGBA image data, found raw bytes"},
      {"set_icon", R"({"rid":)" + sub + R"(,"kind":"Submenu","icon":4242})", "The resource id 4242 is invalid."},
      {"append", R"({"rid":)" + sub + R"(,"kind":"Submenu","items":[[)" + outer + R"(,"Submenu"]]})",
       "menu error: A menu cannot be an item of itself or of its own items"},
      {"append", R"({"rid":)" + sub + R"(,"kind":"Submenu","items":[[)" + sub + R"(,"Submenu"]]})",
       "menu error: A menu cannot be an item of itself or of its own items"},
      {"append", R"({"rid":)" + sub + R"(,"kind":"Submenu","items":[[)" + bar + R"(,"Menu"]]})",
       "menu error: A `Menu` cannot be an item of a `Menu` or `Submenu`"},
      {"set_as_app_menu", R"({"rid":)" + sub + "}", "The resource id " + sub + " is invalid."},
  };
  for (const auto& c : cases) {
    // Each case must fail with exactly its text. The command and arguments are streamed so a
    // failing case can be identified.
    EXPECT_EQ(menu(session, c.command, c.args), (Reply{false, json::value(c.error)})) << c.command << " " << c.args;
  }
  // Nothing changed: the item keeps its empty shortcut, the submenu its one child and no icon.
  EXPECT_EQ(ok(menu(session, "items", R"({"rid":)" + sub + R"(,"kind":"Submenu"})")).as_array().size(), 0u);
  EXPECT_EQ(ok(menu(session, "items", R"({"rid":)" + outer + R"(,"kind":"Submenu"})")).as_array().size(), 1u);
  // The check item was made without "checked" and no failed call set it, so it reads false.
  EXPECT_EQ(ok(menu(session, "is_checked", R"({"rid":)" + check + "}")), false);

  // The tray family is granted but has no implementation.
  for (std::string command : {"new", "get_by_id", "set_title"}) {
    // Every tray command gets the same "not found" answer, whatever its arguments.
    EXPECT_EQ(invoke(session, "plugin:tray|" + command, json::object{}), (Reply{false, "plugin tray not found"}));
  }
}

TEST(MenuFamily, AContextMenuShowsWhereAskedAndReportsThePick) {
  DriverSession session;
  // A scale factor of 2 makes physical positions twice the logical ones reported in state.
  session.send(json::object{{"op", "scale"}, {"factor", 2}});
  const auto open = ok(menu(session, "new", R"({"kind":"MenuItem","handler":"__CHANNEL__:9","options":{"id":"open","text":"Open"}})"));
  const std::string context = rid_of(ok(menu(session, "new", R"({"kind":"Menu","options":{"items":[[)" +
                                                               rid_of(open) + R"(,"MenuItem"],{"item":"Copy"}]}})")));
  // With window null the menu opens on "main", and physical (40,60) is stored as logical (20,30)
  // at factor 2.
  ok(menu(session, "popup", R"({"rid":)" + context + R"(,"kind":"Menu","window":null,"at":{"Physical":{"x":40,"y":60}}})"));
  auto shown = state(session).at("context_menu");
  ASSERT_TRUE(shown.is_object());
  EXPECT_EQ(shown.at("window"), "main");
  EXPECT_EQ(shown.at("at"), (json::value{{"x", 20.0}, {"y", 30.0}}));
  EXPECT_EQ(shown.at("menu").at("items").at(0).at("text"), "Open");
  pick(session, "open");
  EXPECT_TRUE(heard(scripts(session), 9, "open"));
  EXPECT_TRUE(state(session).at("context_menu").is_null()) << "a pick closes the context menu";

  // A logical position is stored unchanged.
  ok(menu(session, "popup", R"({"rid":)" + context + R"(,"kind":"Menu","window":"main","at":{"Logical":{"x":5,"y":6}}})"));
  EXPECT_EQ(state(session).at("context_menu").at("at"), (json::value{{"x", 5.0}, {"y", 6.0}}));
  ok(menu(session, "popup", R"({"rid":)" + context + R"(,"kind":"Menu","window":null,"at":null})"));
  // A null position is kept as null in state, meaning the menu opens at the pointer.
  EXPECT_TRUE(state(session).at("context_menu").at("at").is_null()) << "at the pointer";
  // An unknown window label fails with its own text.
  EXPECT_EQ(menu(session, "popup", R"({"rid":)" + context + R"(,"kind":"Menu","window":"elsewhere","at":null})"),
            (Reply{false, "window not found"}));
}

}  // namespace
}  // namespace tarvelo
