// The opener through the headless driver: what the page may open, with which texts it is
// refused, and what the desktop would have been asked to open or show (the headless
// launcher's "open" and "reveal" lines).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "driver_session.h"
#include "opener/scripts.h"
#include "page_calls.h"

namespace tarvelo {
namespace {

namespace json = boost::json;
using testing::DriverSession;
using testing::invoke;

// The "open" and "reveal" lines since the last look, once the application is idle.
std::vector<json::object> launches(DriverSession& session) {
  // Lines the session has set aside in `skipped` are taken first, and `skipped` is emptied, so no
  // line is counted twice. The lines settle() returns are added after them, and only "open" and
  // "reveal" lines are kept, in order.
  std::vector<json::object> out;
  auto lines = std::exchange(session.skipped, {});
  for (auto& line : session.settle()) lines.push_back(std::move(line));
  for (auto& line : lines) {
    if (line.at("op") == "open" || line.at("op") == "reveal") out.push_back(std::move(line));
  }
  return out;
}

// The exact "open" line the headless launcher is expected to emit for a target.
json::object opened(std::string_view target) { return {{"op", "open"}, {"target", target}}; }

// Owns a uniquely named directory under the system temp path and deletes it with everything inside
// when the object is destroyed.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvelo-opener-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, which is why it is handed the string's
    // writable buffer.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

TEST(Opener, UrlsTheScopeAllowsOpenWithTheDefaultProgramExactlyAsSent) {
  DriverSession session;
  // Drains the lines emitted at start-up so the first comparison sees only this test's launches.
  launches(session);
  for (std::string url : {"https://example.com/a?b=1#c", "http://example.com", "mailto:someone@example.com",
                          "tel:+49301234567", "https://", "mailto:"}) {
    auto reply = invoke(session, "plugin:opener|open_url", {{"url", url}});
    EXPECT_TRUE(reply.ok) << url << ": " << reply.value;
    EXPECT_EQ(reply.value, nullptr);
    EXPECT_EQ(launches(session), std::vector{opened(url)}) << url;
  }
}

TEST(Opener, RefusedUrlsNameTheUrlAndProgramAndOpenNothing) {
  DriverSession session;
  launches(session);
  struct Case {
    json::object args;
    std::string error;
  };
  const Case cases[] = {
      // The scope sees the raw text: an upper-case scheme matches no entry.
      {{{"url", "HTTPS://EXAMPLE.COM"}}, "Not allowed to open url HTTPS://EXAMPLE.COM"},
      {{{"url", "Mailto:a@b.c"}}, "Not allowed to open url Mailto:a@b.c"},
      {{{"url", "file:///etc/passwd"}}, "Not allowed to open url file:///etc/passwd"},
      {{{"url", "javascript:alert(1)"}}, "Not allowed to open url javascript:alert(1)"},
      {{{"url", "ssh://host"}}, "Not allowed to open url ssh://host"},
      {{{"url", ""}}, "Not allowed to open url "},
      // The granted entries accept no program, not even the default one by name.
      {{{"url", "https://example.com/"}, {"with", "firefox"}},
       "Not allowed to open url https://example.com/ with firefox"},
      {{{"url", "https://example.com/"}, {"with", "inAppBrowser"}},
       "Not allowed to open url https://example.com/ with inAppBrowser"},
      {{{"url", "https://example.com/"}, {"with", "/bin/sh"}}, "Not allowed to open url https://example.com/ with /bin/sh"},
  };
  // Every case must fail with its exact text.
  for (const Case& c : cases) {
    auto reply = invoke(session, "plugin:opener|open_url", c.args);
    EXPECT_FALSE(reply.ok) << c.args;
    EXPECT_EQ(reply.value, json::value(c.error)) << c.args;
  }
  // None of the refused URLs produced a launcher line.
  EXPECT_EQ(launches(session), std::vector<json::object>{});
}

TEST(Opener, ArgumentsOfTheWrongShapeAreRefusedBeforeAnythingHappens) {
  DriverSession session;
  launches(session);
  struct Case {
    std::string command;
    json::object args;
    std::string error;
  };
  const Case cases[] = {
      {"plugin:opener|open_url", {}, "invalid args `url` for command `open_url`: command open_url missing required key url"},
      {"plugin:opener|open_url", {{"url", nullptr}}, "invalid args `url` for command `open_url`: invalid type: null, expected a string"},
      {"plugin:opener|open_url", {{"url", 5}}, "invalid args `url` for command `open_url`: invalid type: integer `5`, expected a string"},
      {"plugin:opener|open_url", {{"url", "https://x"}, {"with", true}},
       "invalid args `with` for command `open_url`: invalid type: boolean `true`, expected a string"},
      {"plugin:opener|reveal_item_in_dir", {},
       "invalid args `paths` for command `reveal_item_in_dir`: command reveal_item_in_dir missing required key paths"},
      {"plugin:opener|reveal_item_in_dir", {{"paths", "/tmp"}},
       "invalid args `paths` for command `reveal_item_in_dir`: invalid type: string \"/tmp\", expected a sequence"},
      {"plugin:opener|reveal_item_in_dir", {{"paths", json::array{"/tmp", 1}}},
       "invalid args `paths` for command `reveal_item_in_dir`: invalid type: integer `1`, expected a string"},
      // Refused by the permission table, whatever its arguments.
      {"plugin:opener|open_path", {{"path", "/tmp"}}, "Command plugin:opener|open_path not allowed by ACL"},
      {"plugin:opener|open_path", {}, "Command plugin:opener|open_path not allowed by ACL"},
  };
  // Each malformed call must fail with its exact text; the "open_path" cases fail at the
  // permission table whatever their arguments.
  for (const Case& c : cases) {
    auto reply = invoke(session, c.command, c.args);
    EXPECT_FALSE(reply.ok) << c.command << " " << c.args;
    EXPECT_EQ(reply.value, json::value(c.error)) << c.command << " " << c.args;
  }
  // None of the malformed calls produced a launcher line.
  EXPECT_EQ(launches(session), std::vector<json::object>{});
}

TEST(Opener, RevealCanonicalisesEveryPathFirstAndShowsNothingWhenOneIsMissing) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "notes");
  std::ofstream(dir.path() / "notes" / "todo.txt") << "x";
  std::filesystem::create_symlink(dir.path() / "notes" / "todo.txt", dir.path() / "link");
  // Expected paths are built from the canonical directory because the temp path can itself pass
  // through symbolic links, and the reveal reports fully resolved paths.
  const std::string canonical_dir = std::filesystem::canonical(dir.path()).string();
  const std::string file = canonical_dir + "/notes/todo.txt";

  DriverSession session;
  launches(session);
  // A symbolic link, "..", and a relative-looking detour all become the file itself.
  auto reply = invoke(session, "plugin:opener|reveal_item_in_dir",
                      {{"paths", json::array{(dir.path() / "link").string(), (dir.path() / "notes" / ".." / "notes").string()}}});
  EXPECT_TRUE(reply.ok) << reply.value;
  EXPECT_EQ(reply.value, nullptr);
  EXPECT_EQ(launches(session),
            (std::vector<json::object>{{{"op", "reveal"}, {"paths", json::array{file, canonical_dir + "/notes"}}}}));

  // The first path that cannot be resolved is the answer; the good one before it is not shown.
  reply = invoke(session, "plugin:opener|reveal_item_in_dir",
                 {{"paths", json::array{file, (dir.path() / "missing").string(), "/also/missing"}}});
  // Resolution stops at the first unresolvable path and answers with the operating system's
  // message. The valid file before it is not revealed either.
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value, json::value("No such file or directory (os error 2)"));
  reply = invoke(session, "plugin:opener|reveal_item_in_dir", {{"paths", json::array{file + "/below-a-file"}}});
  // A path below a regular file fails with ENOTDIR's text rather than "not found".
  EXPECT_EQ(reply.value, json::value("Not a directory (os error 20)"));
  // Neither failed call produced a reveal line.
  EXPECT_EQ(launches(session), std::vector<json::object>{});

  // Nothing to show is not a failure.
  reply = invoke(session, "plugin:opener|reveal_item_in_dir", {{"paths", json::array{}}});
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.value, nullptr);
  // An empty list still emits a reveal line, with an empty paths array.
  EXPECT_EQ(launches(session), (std::vector<json::object>{{{"op", "reveal"}, {"paths", json::array{}}}}));
}

TEST(Opener, TheLinkClickScriptIsAmongThePageStartUpScripts) {
  DriverSession session;
  session.send(json::object{{"op", "state"}});
  auto state = session.next("state");
  // Start-up scripts are stored wrapped in an immediately invoked function, so the expected entry
  // is built the same way.
  const std::string wrapped = "(function () { " + std::string(opener::scripts::link_click) + " })();";
  const auto& scripts = state.at("webviews").as_array().at(0).at("user_scripts").as_array();
  // The script must appear exactly once in the first webview's user scripts: neither missing nor
  // added twice.
  EXPECT_EQ(std::count(scripts.begin(), scripts.end(), json::value(wrapped)), 1);
}

}  // namespace
}  // namespace tarvelo
