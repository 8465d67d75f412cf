// Reply channels through the whole application on the headless backend: a command that
// takes a channel argument, the scripts its messages become, and the page's fetch of a
// large message over the ipc scheme, which no permission is needed for.
#include <gtest/gtest.h>

#include <regex>

#include "bridge/channel.h"
#include "bridge/command_table.h"
#include "context/build_settings.h"
#include "driver_session.h"
#include "shell/command_family.h"

namespace tarvelo {
namespace {

namespace json = boost::json;
using testing::DriverSession;

// Serves both as the page frame's origin and as the default Origin header for fetches.
const std::string kOrigin(context::build_settings::kProductionOrigin);
// The document id the page claims. Every script the channel produces is wrapped in a guard
// comparing it with window.__SHELL_DOCUMENT__.
constexpr std::string_view kDocument = "00112233445566778899aabbccddeeff";

// "tray" is granted to the page and has no component of its own: its "new" stands in for
// a command that keeps a channel. It sends 2000 bytes (fetched) and a small JSON value.
StartOptions with_channel_command() {
  StartOptions options;
  options.on_built = [](shell::Application& app) {
    // Registers a family with one async command whose single argument "handler" is decoded as a
    // Channel.
    app.add_component(std::make_unique<shell::CommandFamily>(
        "tray", std::vector<bridge::Command>{bridge::command<bridge::Channel>(
                    "new", bridge::Run::Async, {"handler"},
                    [](bridge::Invocation&, bridge::Channel channel) -> bridge::CommandResult {
                      // Sends the bytes first, then the JSON value. A failed send ends the command
                      // with the error "lost", and nothing later is sent.
                      if (!channel.send_bytes(std::string(2000, 'R'))) return std::unexpected(json::value("lost"));
                      if (!channel.send(json::object{{"small", 1}})) return std::unexpected(json::value("lost"));
                      return json::value("sent");
                    })}));
  };
  return options;
}

// Posts to the channel's fetch URL with the document and channel-id headers and a "null" body,
// then returns the next response line.
json::object fetch_data(DriverSession& session, const std::string& data_id, std::string_view document,
                        const std::string& origin = kOrigin) {
  json::array headers{json::array{"Content-Type", "application/json"}, json::array{"Shell-Callback", "21"},
                      json::array{"Shell-Error", "22"}, json::array{"Shell-Invoke-Key", session.invoke_key()},
                      json::array{"Origin", origin}, json::array{"Shell-Document", document},
                      json::array{"Shell-Channel-Id", data_id}};
  session.send(json::object{{"op", "scheme"}, {"id", 1}, {"method", "POST"},
                            {"url", "ipc://localhost/plugin%3A__SHELL_CHANNEL__%7Cfetch"},
                            {"headers", headers}, {"body", "null"}});
  return session.next("response");
}

std::string shell_response(const json::object& response) {
  for (const auto& header : response.at("headers").as_array()) {
    // Finds the Shell-Response header's value, or returns "(none)" when it is absent.
    if (header.as_array()[0] == "Shell-Response") return std::string(header.as_array()[1].as_string());
  }
  return "(none)";
}

TEST(Channels, ACommandsMessagesReachItsDocumentAndOnlyItCanFetchTheLargeOne) {
  DriverSession session(with_channel_command());
  // Simulates the page posting a command. The handler "__CHANNEL__:77" makes callback 77 receive
  // the channel's messages.
  session.send(json::object{
      {"op", "message"},
      {"frame", kOrigin + "/"},
      {"text", R"({"cmd":"plugin:tray|new","callback":11,"error":12,"__SHELL_DOCUMENT__":")" + std::string(kDocument) +
                   R"(","payload":{"handler":"__CHANNEL__:77"},"__SHELL_INVOKE_KEY__":")" + session.invoke_key() +
                   R"("})"}});
  std::vector<std::string> scripts;
  for (const auto& line : session.settle()) {
    if (line.at("op") == "eval") scripts.emplace_back(line.at("script").as_string());
  }
  const std::string guard = "if (window.__SHELL_DOCUMENT__ === \"" + std::string(kDocument) + "\") { ";
  // The two messages arrive in send order. The end marker and the command's reply may come in
  // either order, so they are sorted before comparing.
  ASSERT_EQ(scripts.size(), 4u) << "two messages, the end and the reply";
  std::smatch match;
  // The data id is whatever number the driver assigned. It is read from the first script and
  // reused for the fetches below.
  ASSERT_TRUE(std::regex_search(scripts[0], match, std::regex("'Shell-Channel-Id': '([0-9]+)'"))) << scripts[0];
  const std::string data_id = match[1];
  // The large message is not inlined: the script fetches it and then delivers it to callback 77 as
  // index 0. The small one is inlined as index 1, and the end carries index 2.
  EXPECT_EQ(scripts[0], guard +
                            "window.__SHELL_INTERNALS__.invoke('plugin:__SHELL_CHANNEL__|fetch', null, { headers: { "
                            "'Shell-Channel-Id': '" +
                            data_id +
                            "' } }).then((response) => window.__SHELL_INTERNALS__.runCallback(77, { message: "
                            "response, index: 0 })).catch(console.error) }");
  EXPECT_EQ(scripts[1], guard + "window.__SHELL_INTERNALS__.runCallback(77, { message: {\"small\":1}, index: 1 }) }");
  std::vector<std::string> rest(scripts.begin() + 2, scripts.end());
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(rest, (std::vector<std::string>{guard + "window.__SHELL_INTERNALS__.runCallback(11, \"sent\") }",
                                            guard + "window.__SHELL_INTERNALS__.runCallback(77, { end: true, index: 2 }) }"}));

  // The fetch command answers any page, granted or not; only the owner gets the data.
  auto unusable = fetch_data(session, "x", kDocument, "https://evil.example");
  EXPECT_EQ(shell_response(unusable), "error");
  EXPECT_EQ(unusable.at("body"), "\"missing channel id header\"") << "answered, not refused by the permission table";
  auto foreign = fetch_data(session, data_id, "ffeeddccbbaa99887766554433221100", "https://evil.example");
  EXPECT_EQ(foreign.at("body"), "\"data not found\"") << "another document";

  auto fetched = fetch_data(session, data_id, kDocument);
  EXPECT_EQ(fetched.at("status"), 200);
  EXPECT_EQ(shell_response(fetched), "ok");
  EXPECT_EQ(fetched.at("body").as_string(), std::string(2000, 'R')) << "raw bytes, answered as they were sent";
  // The first successful fetch removes the stored data, so a repeat finds nothing.
  EXPECT_EQ(fetch_data(session, data_id, kDocument).at("body"), "\"data not found\"") << "fetched at most once";
  EXPECT_EQ(session.finish(), 0);
}

TEST(Channels, ABadChannelArgumentRejectsTheCall) {
  DriverSession session(with_channel_command());
  // An empty id after the prefix fails argument decoding, so the error callback 12 receives the
  // message.
  session.send(json::object{
      {"op", "message"},
      {"frame", kOrigin + "/"},
      {"text", R"({"cmd":"plugin:tray|new","callback":11,"error":12,"payload":{"handler":"__CHANNEL__:"},)"
               R"("__SHELL_INVOKE_KEY__":")" + session.invoke_key() + R"("})"}});
  EXPECT_EQ(session.next("eval").at("script"),
            "window.__SHELL_INTERNALS__.runCallback(12, \"invalid args `handler` for command `new`: invalid channel "
            "value `__CHANNEL__:`, expected a string in the `__CHANNEL__:ID` format\")");
  EXPECT_EQ(session.finish(), 0);
}

}  // namespace
}  // namespace tarvelo
