// Sign-in redirects through the headless driver: opened URL batches become the current
// list and reach every listener of "deep-link://new-url" first.
#include <gtest/gtest.h>

#include "context/build_settings.h"
#include "driver_session.h"
#include "page_calls.h"

namespace tarvelo {
namespace {

namespace json = boost::json;
using testing::DriverSession;
using testing::invoke;

const std::string kScheme(context::build_settings::kRedirectScheme);

// Returns get_current's value, which is null until any URLs have arrived.
json::value current(DriverSession& session) {
  auto reply = invoke(session, "plugin:deep-link|get_current");
  EXPECT_TRUE(reply.ok) << reply.value;
  return reply.value;
}

// The payloads of "deep-link://new-url" deliveries evaluated since the last look.
std::vector<std::string> deliveries(DriverSession& session) {
  std::vector<std::string> out;
  // Takes the lines the session skipped while waiting for other ops, then the settled ones, so no
  // delivery goes unseen. Each payload is the text between the marker and the following "}, [".
  auto lines = std::exchange(session.skipped, {});
  for (auto& line : session.settle()) lines.push_back(std::move(line));
  const std::string marker = "fn({event: 'deep-link://new-url', payload: ";
  for (const auto& line : lines) {
    if (line.at("op") != "eval") continue;
    std::string_view script = line.at("script").as_string();
    if (auto at = script.find(marker); at != std::string_view::npos) {
      auto start = at + marker.size();
      out.emplace_back(script.substr(start, script.find("}, [", start) - start));
    }
  }
  return out;
}

TEST(DeepLinks, BatchesReplaceEachOtherAndReachListenersFirst) {
  DriverSession session;
  EXPECT_EQ(current(session), json::value(nullptr));
  // A listener aimed at the window still hears the event, which goes to everyone.
  auto listened = invoke(session, "plugin:event|listen",
                         {{"event", "deep-link://new-url"}, {"target", {{"kind", "Window"}, {"label", "main"}}}, {"handler", 3}});
  ASSERT_TRUE(listened.ok);
  // Drains any output from the listen call, so the next look sees only URL deliveries.
  deliveries(session);

  const std::string a = kScheme + ":/oauth2redirect?code=4%2F0Ab&state=a";
  session.send(json::object{{"op", "open-urls"}, {"urls", json::array{a}}});
  EXPECT_EQ(deliveries(session), std::vector<std::string>{"[\"" + a + "\"]"});
  EXPECT_EQ(current(session), (json::array{json::value(a)}));

  // Upper-case schemes come out normalised; texts that do not parse are dropped.
  session.send(json::object{{"op", "open-urls"}, {"urls", json::array{"HTTPS://Example.COM/b", "not a url", "c:/x y"}}});
  EXPECT_EQ(deliveries(session), std::vector<std::string>{R"(["https://example.com/b","c:/x%20y"])"});
  EXPECT_EQ(current(session), (json::array{"https://example.com/b", "c:/x%20y"}));

  // When no entry parses, listeners still get "[]" and the current list becomes an empty array,
  // not null.
  session.send(json::object{{"op", "open-urls"}, {"urls", json::array{"::", ""}}});
  EXPECT_EQ(deliveries(session), std::vector<std::string>{"[]"});
  EXPECT_EQ(current(session), json::array{});
  EXPECT_EQ(session.finish(), 0);
}

TEST(DeepLinks, WebBrowsingActivitiesWithAUrlAreOpenedAndOthersRefused) {
  DriverSession session;
  // Activities with no URL, a different type, or an unparseable URL are refused, and the current
  // list stays null.
  session.send(json::object{{"op", "user-activity"}});
  EXPECT_EQ(session.next("user-activity").at("accepted"), json::value(false));
  session.send(json::object{{"op", "user-activity"}, {"type", "com.example.other"}, {"url", "https://x.test/"}});
  EXPECT_EQ(session.next("user-activity").at("accepted"), json::value(false));
  session.send(json::object{{"op", "user-activity"}, {"url", "https://a b"}});
  EXPECT_EQ(session.next("user-activity").at("accepted"), json::value(false));
  EXPECT_EQ(current(session), json::value(nullptr));
  // An accepted activity lowercases only the scheme and host; the path keeps its case.
  session.send(json::object{{"op", "user-activity"}, {"url", "https://App.example/Signed-In"}});
  EXPECT_EQ(session.next("user-activity").at("accepted"), json::value(true));
  EXPECT_EQ(current(session), (json::array{"https://app.example/Signed-In"}));
  EXPECT_EQ(session.finish(), 0);
}

TEST(DeepLinks, RegistrationCommandsAreRefusedByTheTable) {
  DriverSession session;
  // Each registration command is refused by the permission table, and the reply's value is the ACL
  // message.
  for (const char* name : {"register", "unregister", "is_registered"}) {
    auto reply = invoke(session, std::string("plugin:deep-link|") + name, {{"protocol", kScheme}});
    EXPECT_EQ(reply.value, json::value("Command plugin:deep-link|" + std::string(name) + " not allowed by ACL"));
  }
  EXPECT_EQ(session.finish(), 0);
}

}  // namespace
}  // namespace tarvelo
