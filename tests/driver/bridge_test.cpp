// Page calls end to end through the headless driver: both transports, dispatch, the
// permission gate, routing and replies.
#include <gtest/gtest.h>

#include "bridge/command_table.h"
#include "context/build_settings.h"
#include "driver_session.h"
#include "page_calls.h"
#include "shell/command_family.h"

namespace tarvelo {
namespace {

namespace json = boost::json;
using testing::Call;
using testing::DriverSession;
using testing::fetch;

// Kept as a std::string so the cases below can slice it and append to it.
const std::string kOrigin(context::build_settings::kProductionOrigin);

// Stands in for a granted family that has no component of its own ("tray"): "new" echoes
// the request body, so raw payloads can be checked both ways; "set_title" reads typed
// arguments.
std::unique_ptr<shell::Component> make_echo_component() {
  using bridge::CommandResult;
  using bridge::Invocation;
  return std::make_unique<shell::CommandFamily>(
      "tray", std::vector<bridge::Command>{
                  bridge::command<>("new", bridge::Run::Async, {},
                                    [](Invocation& call) -> CommandResult {
                                      // A raw payload is answered with the same bytes and anything
                                      // else with the parsed JSON value, so the reply's type
                                      // follows the request's.
                                      if (auto* raw = std::get_if<bridge::RawBytes>(&call.body())) {
                                        return bridge::RawBytes{raw->bytes};
                                      }
                                      return std::get<json::value>(call.body());
                                    }),
                  bridge::command<std::uint32_t, std::string>(
                      "set_title", bridge::Run::Async, {"rid", "title"},
                      [](Invocation&, std::uint32_t rid, const std::string& title) -> CommandResult {
                        // Reached only once rid has been read as a u32 and title as a string;
                        // ArgumentErrors covers each failure.
                        return json::value{{"rid", rid}, {"title", title}};
                      })});
}

StartOptions with_echo() {
  StartOptions options;
  options.on_built = [](shell::Application& app) { app.add_component(make_echo_component()); };
  return options;
}

// Header lists are compared as ordered arrays of name and value pairs, so a test fails on a change
// of order as well as of content.
json::array header_pairs(std::initializer_list<std::pair<std::string, std::string>> pairs) {
  json::array out;
  for (const auto& [name, value] : pairs) out.push_back(json::array{json::string(name), json::string(value)});
  return out;
}

TEST(Bridge, ResponseRowsAndHeaderOrder) {
  DriverSession session;
  auto ok = fetch(session, {});
  EXPECT_EQ(ok.at("status").as_int64(), 200);
  // Success and refusal both use status 200; only the Shell-Response header and the body tell them
  // apart.
  EXPECT_EQ(ok.at("headers"), header_pairs({{"Shell-Response", "ok"},
                                            {"Content-Type", "application/json"},
                                            {"Access-Control-Allow-Origin", "*"},
                                            {"Access-Control-Expose-Headers", "Shell-Response"}}));
  // The body is JSON, so a string result arrives quoted.
  EXPECT_EQ(ok.at("body").as_string(), "\"1.0.0\"");

  auto refused = fetch(session, {.command = "plugin:window|close"});
  EXPECT_EQ(refused.at("status").as_int64(), 200);
  EXPECT_EQ(refused.at("headers"), header_pairs({{"Shell-Response", "error"},
                                                 {"Content-Type", "application/json"},
                                                 {"Access-Control-Allow-Origin", "*"},
                                                 {"Access-Control-Expose-Headers", "Shell-Response"}}));
  EXPECT_EQ(refused.at("body").as_string(), "\"Command plugin:window|close not allowed by ACL\"");

  // A preflight reply has no Content-Type and no Shell-Response header, and its body is empty.
  auto preflight = fetch(session, {.method = "OPTIONS"});
  EXPECT_EQ(preflight.at("status").as_int64(), 200);
  EXPECT_EQ(preflight.at("headers"), header_pairs({{"Access-Control-Allow-Headers", "*"},
                                                   {"Access-Control-Allow-Origin", "*"},
                                                   {"Access-Control-Expose-Headers", "Shell-Response"}}));
  EXPECT_EQ(preflight.at("body").as_string(), "");

  auto get = fetch(session, {.method = "GET"});
  // Other methods are refused with 405 and a plain-text body, outside the JSON reply format.
  EXPECT_EQ(get.at("status").as_int64(), 405);
  EXPECT_EQ(get.at("body").as_string(), "only POST and OPTIONS are allowed");
  EXPECT_EQ(get.at("headers"), header_pairs({{"Content-Type", "text/plain"},
                                             {"Access-Control-Allow-Origin", "*"},
                                             {"Access-Control-Expose-Headers", "Shell-Response"}}));

  // Without an Origin header the request cannot be read, so it fails with 500 and never reaches
  // dispatch.
  auto unreadable = fetch(session, {.origin = std::nullopt});
  EXPECT_EQ(unreadable.at("status").as_int64(), 500);
  EXPECT_EQ(unreadable.at("body").as_string(), "missing Origin header");
  EXPECT_EQ(session.finish(), 0);
}

TEST(Bridge, GateAndRoutingTexts) {
  DriverSession session;
  struct Case {
    std::string command;
    std::optional<std::string> origin;
    std::string reply;
  };
  // h is the production origin with its scheme removed, used to build origins that differ only in
  // scheme, suffix or port.
  std::string h = kOrigin.substr(kOrigin.find("://") + 3);
  for (const Case& c : {
           // The gate's refusal, an unknown plugin and an unknown command each have their own
           // text. The same host over http or with an added suffix is refused, while a port, path,
           // query or fragment on the production origin still passes.
           Case{"plugin:window|close", kOrigin, "Command plugin:window|close not allowed by ACL"},
           Case{"plugin:log|log", kOrigin, "Command plugin:log|log not allowed by ACL"},
           Case{"plugin:tray|new", kOrigin, "plugin tray not found"},
           Case{"plugin:window|activity_name", kOrigin, "Command activity_name not found"},
           Case{"plugin:app|version", "http://" + h, "Command plugin:app|version not allowed by ACL"},
           Case{"plugin:app|version", "https://" + h + ".evil.example", "Command plugin:app|version not allowed by ACL"},
           Case{"plugin:app|version", "shell://localhost.evil", "Command plugin:app|version not allowed by ACL"},
           Case{"plugin:app|version", "shell://localhost", "1.0.0"},
           Case{"plugin:app|version", "https://" + h + ":8443/any/path?q#f", "1.0.0"},
           Case{"my_command", kOrigin, "Command my_command not allowed by ACL"},
           Case{"my_command", "shell://localhost", "Command my_command not found"},
           Case{"plugin:app", "shell://localhost", "Command plugin:app not allowed by ACL"},
       }) {
    // One session serves every case, so a refused call must not affect the ones after it.
    auto response = fetch(session, {.command = c.command, .origin = c.origin});
    EXPECT_EQ(json::parse(response.at("body").as_string()), json::value(c.reply)) << c.command << " " << *c.origin;
  }
  // The channel data command is exempt from the gate: it reaches its component.
  auto channel = fetch(session, {.command = "plugin:__SHELL_CHANNEL__|fetch"});
  // The reply is still an error, only not the gate's.
  EXPECT_EQ(channel.at("headers").at(0).at(1), "error");
  EXPECT_EQ(channel.at("body").as_string().find("not allowed by ACL"), std::string::npos);
}

TEST(Bridge, RequestReadingFailsInOrder) {
  DriverSession session;
  struct Case {
    Call call;
    std::string text;
  };
  // Where a call breaks two rules, as the first one does by dropping Origin as well as using
  // text/plain, the earlier check's text is reported, so the list pins the order of checks.
  std::vector<Case> cases = {
      {{.content_type = "text/plain", .origin = std::nullopt}, "missing Origin header"},
      {{.content_type = "text/plain"}, "content type text/plain is not implemented"},
      {{.content_type = "not a type"}, "unknown content type"},
      {{.content_type = "application/json\x01"}, "unknown content type"},
      {{.omit_key = true}, "missing Shell-Invoke-Key header"},
      {{.key = "caf\xc3\xa9"}, "Shell invoke key header value must be a string"},
      {{.origin = "not a url"}, "Origin header is not a valid URL"},
      {{.origin = "\xe2\x82\xac"}, "Origin header value must be a string"},
      {{.callback = std::nullopt}, "missing Shell-Callback header"},
      {{.error = std::nullopt}, "missing Shell-Error header"},
      {{.error = "x"}, "Shell error header value must be a numeric string"},
      {{.body = "{\"a\": }"}, "expected value at line 1 column 7"},
      {{.body = "{\"a\": 1"}, "EOF while parsing a value at line 1 column 7"},
      {{.body = "{} x"}, "trailing characters at line 1 column 4"},
  };
  // The callback id must be digits within the u32 range: a minus, letters, an empty value, a
  // doubled plus, a leading space or 4294967296 are refused.
  for (const char* bad : {"-7", "7a", "4294967296", "", "+", "++7", " 7"}) {
    cases.push_back({{.callback = std::string(bad)}, "Shell callback header value must be a numeric string"});
  }
  for (const Case& c : cases) {
    auto response = fetch(session, c.call);
    EXPECT_EQ(response.at("status").as_int64(), 500) << c.text;
    EXPECT_EQ(response.at("body").as_string(), c.text);
  }
  // A single leading plus, leading zeros and the u32 maximum 4294967295 are accepted.
  for (const char* good : {"+7", "7", "4294967295", "0007"}) {
    auto response = fetch(session, {.callback = std::string(good)});
    EXPECT_EQ(response.at("status").as_int64(), 200) << good;
  }
  // Parameters of the content type are allowed, and the type's case does not matter.
  EXPECT_EQ(fetch(session, {.content_type = "Application/JSON; charset=utf-8"}).at("status").as_int64(), 200);
}

TEST(Bridge, RawBytesTravelBothWaysAndEmptyJsonIsAnEmptyObject) {
  DriverSession session(with_echo());
  // The octet-stream body goes both ways as base64 and comes back unchanged under body_base64,
  // with the response content type kept.
  auto raw = fetch(session, {.command = "plugin:tray|new", .content_type = "application/octet-stream",
                             .body_base64 = "AP8Q"});
  EXPECT_EQ(raw.at("headers").at(1).at(1), "application/octet-stream");
  EXPECT_EQ(raw.at("body_base64"), "AP8Q");
  // An empty content type is read as octet-stream, so the text is treated as raw bytes and echoed
  // as such.
  auto untyped = fetch(session, {.command = "plugin:tray|new", .content_type = "", .body = "hi"});
  EXPECT_EQ(untyped.at("headers").at(1).at(1), "application/octet-stream");
  EXPECT_EQ(untyped.at("body"), "hi");
  // An empty JSON body is read as an empty object and echoed as {}.
  auto empty = fetch(session, {.command = "plugin:tray|new"});
  EXPECT_EQ(empty.at("body"), "{}");
}

TEST(Bridge, NumbersReachThePageAsJavaScriptWritesThem) {
  DriverSession session(with_echo());
  // The echo writes numbers as JavaScript prints them: 2.0 becomes 2, 1e21 becomes 1e+21 and -0.0
  // becomes 0, while 0.5, 0.1, 1e-7 and 3 stay as sent.
  const std::string sent = R"({"whole":2.0,"half":0.5,"tenth":0.1,"big":1e21,"small":1e-7,"negative_zero":-0.0,"count":3})";
  const std::string written = R"({"whole":2,"half":0.5,"tenth":0.1,"big":1e+21,"small":1e-7,"negative_zero":0,"count":3})";
  EXPECT_EQ(fetch(session, {.command = "plugin:tray|new", .body = sent}).at("body").as_string(), written);
  // The same payload sent over the message transport must be written the same way inside the
  // callback script.
  std::string text = R"({"cmd":"plugin:tray|new","callback":11,"error":12,"payload":)" + sent +
                     R"(,"__SHELL_INVOKE_KEY__":")" + session.invoke_key() + R"("})";
  session.send(json::object{{"op", "message"}, {"frame", kOrigin + "/"}, {"text", text}});
  EXPECT_EQ(session.next("eval").at("script").as_string(), "window.__SHELL_INTERNALS__.runCallback(11, " + written + ")");
}

TEST(Bridge, ArgumentErrors) {
  DriverSession session(with_echo());
  struct Case {
    std::string body;
    std::string content_type;
    std::string reply;
  };
  // Every argument error starts with a prefix naming the argument and the command, followed by the
  // reason.
  const std::string rid = "invalid args `rid` for command `set_title`: ";
  const std::string title = "invalid args `title` for command `set_title`: ";
  for (const Case& c : {
           // An empty object and an array both report the first argument, rid, as missing.
           Case{"{}", "application/json", rid + "command set_title missing required key rid"},
           Case{"[1,2]", "application/json", rid + "command set_title missing required key rid"},
           Case{R"({"rid": "5", "title": "t"})", "application/json", rid + "invalid type: string \"5\", expected u32"},
           Case{R"({"rid": null})", "application/json", rid + "invalid type: null, expected u32"},
           Case{R"({"rid": -1, "title": "t"})", "application/json", rid + "invalid value: integer `-1`, expected u32"},
           Case{R"({"rid": 1})", "application/json", title + "command set_title missing required key title"},
           Case{R"({"rid": 1, "title": 5})", "application/json", title + "invalid type: integer `5`, expected a string"},
           Case{"bytes", "application/octet-stream",
                rid + "command set_title expected a value for key rid but the IPC call used a bytes payload"},
       }) {
    auto response = fetch(session, {.command = "plugin:tray|set_title", .content_type = c.content_type,
                                    .body = c.body});
    EXPECT_EQ(json::parse(response.at("body").as_string()), json::value(c.reply)) << c.body;
    // Argument failures are error replies, shown by the Shell-Response header.
    EXPECT_EQ(response.at("headers").at(0).at(1), "error") << c.body;
  }
  // With both arguments present and typed correctly, the command returns them as an object.
  auto read = fetch(session, {.command = "plugin:tray|set_title", .body = R"({"rid": 7, "title": "t"})"});
  EXPECT_EQ(json::parse(read.at("body").as_string()), (json::value{{"rid", 7}, {"title", "t"}}));
}

// The application family has no listeners: both commands pass the permission check and are
// answered "not found" before any argument is read, so no body changes the answer.
TEST(Bridge, AppListenerCommandsAreNotFoundWhateverTheArguments) {
  DriverSession session;
  struct Body {
    std::string text;
    std::string content_type = "application/json";
  };
  const Body bodies[] = {{"{}"},
                         {"[1,2]"},
                         {R"({"event": 5, "handler": 1})"},
                         {R"({"event": null, "channelId": -1})"},
                         {R"({"event": "e", "handler": "__CHANNEL__:1", "channelId": 1})"},
                         {"bytes", "application/octet-stream"}};
  for (const char* command : {"register_listener", "remove_listener"}) {
    for (const Body& body : bodies) {
      auto response = fetch(session, {.command = std::string("plugin:app|") + command,
                                      .content_type = body.content_type, .body = body.text});
      // The not-found text names only the command, without its plugin prefix.
      EXPECT_EQ(json::parse(response.at("body").as_string()), json::value("Command " + std::string(command) + " not found"))
          << command << " " << body.text;
    }
  }
}

TEST(Bridge, WrongInvokeKeyGetsNoReplyOnEitherTransport) {
  DriverSession session;
  std::string key = session.invoke_key();
  ::testing::internal::CaptureStderr();
  // A wrong key draws no response on the scheme transport; only a line on standard error records
  // it.
  session.send(json::object{{"op", "scheme"}, {"id", 9}, {"method", "POST"},
                            {"url", "ipc://localhost/plugin%3Aapp%7Cversion"},
                            {"headers", header_pairs({{"Content-Type", "application/json"},
                                                      {"Shell-Callback", "1"},
                                                      {"Shell-Error", "2"},
                                                      {"Shell-Invoke-Key", "wrong-key"},
                                                      {"Origin", kOrigin}})},
                            {"body", ""}});
  // Without the key the body is never read, so even a malformed one draws no answer.
  session.send(json::object{{"op", "scheme"}, {"id", 10}, {"method", "POST"},
                            {"url", "ipc://localhost/plugin%3Aapp%7Cversion"},
                            {"headers", header_pairs({{"Content-Type", "application/json"},
                                                      {"Shell-Callback", "1"},
                                                      {"Shell-Error", "2"},
                                                      {"Shell-Invoke-Key", "other-key"},
                                                      {"Origin", kOrigin}})},
                            {"body", "{not json"}});
  // This key holds an escaped newline, which the log must keep escaped and quoted.
  session.send(json::object{
      {"op", "message"}, {"frame", kOrigin + "/"},
      {"text", R"({"cmd":"plugin:app|version","callback":1,"error":2,"payload":{},"__SHELL_INVOKE_KEY__":"nope\nforged"})"}});
  // settle gathers whatever output arrives; none is expected from these three calls.
  auto lines = session.settle();
  std::string errors = ::testing::internal::GetCapturedStderr();
  // The streamed message is only built when the check fails, so front() is only called on a
  // non-empty array.
  EXPECT_TRUE(lines.empty()) << json::serialize(lines.front());
  EXPECT_NE(errors.find("\"wrong-key\""), std::string::npos) << errors;
  // Page-supplied text cannot start a line of its own.
  EXPECT_NE(errors.find("\"nope\\nforged\""), std::string::npos) << errors;
  // The real key must not appear in the error log, only the rejected ones.
  EXPECT_EQ(errors.find(key), std::string::npos);
  // One line for each rejected call, three in all, so no page text added a line.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 3);
}

// Sends a message from the given frame and returns the next eval output, which carries the reply
// script.
json::object message(DriverSession& session, const std::string& text, const std::string& frame = kOrigin + "/") {
  session.send(json::object{{"op", "message"}, {"frame", frame}, {"text", text}});
  return session.next("eval");
}

// Builds a message with callback 11 and error 12; extra must end with a comma, since it is placed
// right before payload.
std::string message_text(const std::string& key, const std::string& command, const std::string& extra = "") {
  return R"({"cmd":")" + command + R"(","callback":11,"error":12,)" + extra + R"("payload":{},"__SHELL_INVOKE_KEY__":")" +
         key + R"("})";
}

TEST(Bridge, MessageRepliesRunOnlyInTheCallingDocument) {
  DriverSession session;
  std::string key = session.invoke_key();
  const std::string id = "0123456789abcdef0123456789abcdef";
  // With a valid document id, the reply is wrapped in a check so the callback runs only in the
  // document that sent it.
  EXPECT_EQ(message(session, message_text(key, "plugin:app|version", R"("__SHELL_DOCUMENT__":")" + id + R"(",)"))
                .at("script")
                .as_string(),
            "if (window.__SHELL_DOCUMENT__ === \"" + id +
                "\") { window.__SHELL_INTERNALS__.runCallback(11, \"1.0.0\") }");
  // Anything but an id is ignored as an unknown field would be; it never reaches a script.
  for (const char* bad : {R"("0123456789ABCDEF0123456789ABCDEF")", R"("x\") { alert(1) } if (\"")", "7", "null"}) {
    // An uppercase id, a value carrying script text, a number and null are each ignored, so the
    // reply script has no document check.
    EXPECT_EQ(message(session, message_text(key, "plugin:app|version", std::string(R"("__SHELL_DOCUMENT__":)") + bad + ","))
                  .at("script")
                  .as_string(),
              "window.__SHELL_INTERNALS__.runCallback(11, \"1.0.0\")")
        << bad;
  }
}

TEST(Bridge, MessageTransportRepliesWithScripts) {
  DriverSession session(with_echo());
  std::string key = session.invoke_key();
  // Success replies call callback 11 and errors call callback 12, the ids taken from the message.
  EXPECT_EQ(message(session, message_text(key, "plugin:app|version")).at("script"),
            "window.__SHELL_INTERNALS__.runCallback(11, \"1.0.0\")");
  EXPECT_EQ(message(session, message_text(key, "plugin:window|close")).at("script"),
            "window.__SHELL_INTERNALS__.runCallback(12, \"Command plugin:window|close not allowed by ACL\")");
  // The posting frame's URL is the call's origin.
  EXPECT_EQ(message(session, message_text(key, "plugin:app|version"), "https://evil.example/").at("script"),
            "window.__SHELL_INTERNALS__.runCallback(12, \"Command plugin:app|version not allowed by ACL\")");
  // A raw payload arrives as a JSON array by message; options are accepted and ignored.
  std::string text = R"({"cmd":"plugin:tray|new","callback":11,"error":12,"options":{"headers":{"X-A":"b"},)"
                     R"("customProtocolIpcBlocked":true},"payload":[104,105],"__SHELL_INVOKE_KEY__":")" +
                     key + R"("})";
  // The echo returns the array it was given, so the reply carries the same numbers.
  EXPECT_EQ(message(session, text).at("script"), "window.__SHELL_INTERNALS__.runCallback(11, [104,105])");
  // Unknown fields are ignored.
  EXPECT_EQ(message(session, message_text(key, "plugin:app|name", R"("extra":[1,{"a":2}],)")).at("script"),
            "window.__SHELL_INTERNALS__.runCallback(11, \"Tarvelo\")");
}

TEST(Bridge, UnreadableMessagesPrintOneConsoleError) {
  DriverSession session;
  std::string key = session.invoke_key();
  struct Case {
    std::string text;
    std::string error;
  };
  std::string no_cmd = R"({"callback":1,"error":2,"payload":{},"__SHELL_INVOKE_KEY__":"k"})";
  for (const Case& c : {
           // For a missing field the reported column is the text's length, the position just past
           // the closing brace.
           Case{no_cmd, "missing field `cmd` at line 1 column " + std::to_string(no_cmd.size())},
           Case{R"({"cmd":5})", "invalid type: integer `5`, expected a string at line 1 column 8"},
           Case{R"({"cmd":"x","callback":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 24"},
           Case{"{\n\"cmd\": \"x\"\n}", "missing field `callback` at line 3 column 1"},
           Case{"", "EOF while parsing a value at line 1 column 0"},
           Case{"[1]", "invalid type: sequence, expected struct Message at line 1 column 3"},
           Case{message_text(key, "plugin:app|name", R"("options":{"headers":{"a b":"c"}},)"),
                "invalid header `a b` `c`"},
           Case{message_text(key, "plugin:app|name", R"("options":{"headers":{"a":"c\nd"}},)"),
                "invalid header `a` `c\nd`"},
       }) {
    auto eval = message(session, c.text);
    // Each unreadable message gives one console.error call whose text is serialized as a JSON
    // string, so quotes and newlines in the error stay escaped inside the script.
    EXPECT_EQ(eval.at("script").as_string(), "console.error(" + json::serialize(json::value("JSON error: " + c.error)) + ")")
        << c.text;
  }
  // Messages that are not strings never reach the handler.
  session.send(json::object{{"op", "message"}, {"frame", kOrigin}, {"text", json::object{{"cmd", "x"}}}});
  // Nothing is evaluated, so such a message neither replies nor logs to the console.
  EXPECT_TRUE(session.settle().empty());
}

TEST(Bridge, ClosedWebViewDropsCallsAndTheProgramEnds) {
  DriverSession session;
  std::string key = session.invoke_key();
  // After close, a message that still arrives is dropped without a reply, and the next output is
  // exit.
  session.send(R"({"op":"close"})");
  session.send(json::object{{"op", "message"}, {"frame", kOrigin}, {"text", message_text(key, "plugin:app|name")}});
  session.next("exit");
  EXPECT_EQ(session.finish(), 0);
}

}  // namespace
}  // namespace tarvelo
