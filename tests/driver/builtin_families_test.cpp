// The path, image and resources families, called from the page through the headless
// driver: replies, error texts, argument errors that change nothing, and the resource
// table shared with other kinds of objects.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "context/build_settings.h"
#include "context/app_context.h"
#include "driver_session.h"
#include "shell/application.h"
#include "shell/resources/image.h"
#include "support/paths/paths.h"

namespace tarvelo {
namespace {

namespace json = boost::json;
using testing::DriverSession;

// One call's outcome: whether the first response header carried "ok", and the parsed body. The
// defaulted == compares both, so a single EXPECT_EQ checks the status and the exact reply or error
// text together.
struct Reply {
  bool ok = false;
  json::value value;
  bool operator==(const Reply&) const = default;
};

// Lets gtest print a Reply in failure messages as "ok <json>" or "error <json>".
std::ostream& operator<<(std::ostream& out, const Reply& reply) {
  return out << (reply.ok ? "ok " : "error ") << json::serialize(reply.value);
}

Reply ok(json::value value) { return {true, std::move(value)}; }
// Error bodies arrive as JSON strings, so the expected error text is wrapped in a JSON string
// value to compare equal with the parsed body.
Reply error(std::string_view text) { return {false, json::value(text)}; }

// Calls "plugin:{family}|{command}" with `args` (a JSON text) from the production origin.
Reply call(DriverSession& session, std::string_view command, std::string_view args) {
  // Shared by every call in the process and pre-incremented, so the first request gets id 1 and no
  // two requests share an id, even across sessions.
  static int next_id = 0;
  std::string encoded;
  // Percent-encodes only ':' and '|'. For example, "plugin:path|join" becomes
  // "plugin%3Apath%7Cjoin". Every other character passes through unchanged.
  for (char c : command) encoded += c == ':' ? std::string("%3A") : c == '|' ? std::string("%7C") : std::string(1, c);
  // Callback and error numbers, the session's invoke key and the production origin make the
  // request look like one sent from the app's own page.
  json::array headers{json::array{"Content-Type", "application/json"}, json::array{"Shell-Callback", "1"},
                      json::array{"Shell-Error", "2"}, json::array{"Shell-Invoke-Key", session.invoke_key()},
                      json::array{"Origin", std::string(context::build_settings::kProductionOrigin)}};
  session.send(json::object{{"op", "scheme"},
                            {"id", ++next_id},
                            {"method", "POST"},
                            {"url", "ipc://localhost/" + encoded},
                            {"headers", headers},
                            {"body", args}});
  // Blocks until the driver writes its next "response" line. This pairs each call with its answer
  // only because calls are sent one at a time.
  auto response = session.next("response");
  // Takes the value of the first header pair as the status word.
  const auto& status = response.at("headers").at(0).at(1);
  // The body must be JSON text; the parse throws on anything else.
  return {status == "ok", json::parse(response.at("body").as_string())};
}

// The driver runs with this home folder; HOME is read when a folder is asked for.
class HomeFolder {
 public:
  // Remembers the previous HOME, if it was set, before overriding it. Locals are destroyed in
  // reverse order, so a session created after this object ends before HOME is restored.
  explicit HomeFolder(const char* home) {
    if (const char* old = std::getenv("HOME")) saved_ = old;
    setenv("HOME", home, 1);
  }
  ~HomeFolder() {
    // An empty saved_ means HOME was unset before, so it is removed again rather than set to an
    // empty value.
    if (saved_) {
      setenv("HOME", saved_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
  }

 private:
  std::optional<std::string> saved_;
};

TEST(BuiltinFamilies, PathCommands) {
  DriverSession session;
  struct Case {
    std::string command;
    std::string args;
    Reply reply;
  };
  // Traced examples: join of "a", "b/", "../c" gives a/b/../c, which reduces to "a/c". Join of no
  // paths gives ".". Normalize keeps a trailing slash, but drops the leading ".." from "../x".
  // Basename with a null ext keeps the extension.
  const Case cases[] = {
      {"join", R"({"paths": ["a", "b/", "../c"]})", ok("a/c")},
      {"join", R"({"paths": []})", ok(".")},
      {"normalize", R"({"path": "a/./b/../c/"})", ok("a/c/")},
      {"normalize", R"({"path": "."})", ok(".")},
      {"normalize", R"({"path": ".."})", ok("..")},
      {"normalize", R"({"path": "../x"})", ok("x")},
      {"resolve", R"({"paths": ["/tmp", "x", "../y"]})", ok("/tmp/y")},
      {"basename", R"({"path": "/a/b.txt", "ext": ".txt"})", ok("b")},
      {"basename", R"({"path": "/a/b.txt", "ext": null})", ok("b.txt")},
      {"basename", R"({"path": "/"})", error("path does not have a basename")},
      {"basename", R"({"path": "a/.."})", error("path does not have a basename")},
      {"extname", R"({"path": "/a/b.txt"})", ok("txt")},
      {"extname", R"({"path": "/a/.profile"})", error("path does not have an extension")},
      {"extname", R"({"path": "a/.."})", error("path does not have an extension")},
      {"dirname", R"({"path": "/a/b"})", ok("/a")},
      {"dirname", R"({"path": "/"})", error("path does not have a parent")},
      {"dirname", R"({"path": ""})", error("path does not have a parent")},
      {"is_absolute", R"({"path": "/a"})", ok(true)},
      {"is_absolute", R"({"path": "a"})", ok(false)},
  };
  // All cases share one session. The streamed command and args name the failing case.
  for (const Case& c : cases) {
    EXPECT_EQ(call(session, "plugin:path|" + c.command, c.args), c.reply) << c.command << " " << c.args;
  }
  auto here = paths::current_folder();
  ASSERT_TRUE(here.has_value());
  // Relative pieces are joined onto the process's current folder: "sub" and "./f" give here +
  // "/sub/f".
  EXPECT_EQ(call(session, "plugin:path|resolve", R"({"paths": ["sub", "./f"]})"), ok(json::value(*here + "/sub/f")));

  // A current folder that has been removed cannot be read.
  std::string doomed = std::filesystem::temp_directory_path() / ("resolve-" + std::to_string(getpid()));
  // The process id in the name keeps concurrent test runs from colliding.
  ASSERT_TRUE(std::filesystem::create_directory(doomed));
  ASSERT_EQ(chdir(doomed.c_str()), 0);
  // After removal the process still sits in a folder that no longer exists. The resolve call below
  // reads that same current folder and fails.
  std::filesystem::remove(doomed);
  Reply gone = call(session, "plugin:path|resolve", R"({"paths": ["x"]})");
  // Moves back before any check runs, so later tests start in the original folder.
  ASSERT_EQ(chdir(here->c_str()), 0);
  EXPECT_EQ(gone, error("failed to read current dir: No such file or directory (os error 2)"));
  EXPECT_EQ(session.finish(), 0);
}

TEST(BuiltinFamilies, ResolveDirectory) {
  HomeFolder home("/Users/tester");
  DriverSession session;
  // The identifier names the per-application folder under Application Support.
  const std::string identifier = context::fixed_config_record().identifier;
  // Builds {"directory": code} and adds "path" only when one is given.
  auto directory = [&](int code, std::optional<std::string> path = std::nullopt) {
    json::object args{{"directory", code}};
    if (path) args["path"] = *path;
    return call(session, "plugin:path|resolve_directory", json::serialize(args));
  };
  EXPECT_EQ(directory(14), ok(json::value("/Users/tester/Library/Application Support/" + identifier)));
  // The relative path is appended to the home folder without being normalised; "a/../b" is kept as
  // written.
  EXPECT_EQ(directory(21, "a/../b"), ok("/Users/tester/a/../b"));
  EXPECT_EQ(directory(6, "/etc/hosts"), ok("/etc/hosts"));  // an absolute path replaces the base
  // These codes are accepted as arguments but have no folder, so each answers "unknown path".
  for (int none : {19, 22, 23}) EXPECT_EQ(directory(none), error("unknown path")) << none;

  // The program's files: beside the executable when it is not in a bundle, and a page
  // cannot step out of them.
  auto executable = paths::executable_path();
  ASSERT_TRUE(executable.has_value());
  // Outside a bundle, the expected resource folder is the canonical form of the executable's
  // directory.
  auto resources = paths::canonical_folder(*paths::dirname(*executable));
  ASSERT_TRUE(resources.has_value());
  EXPECT_EQ(directory(11), ok(json::value(*resources)));
  // A ".." segment is rewritten to "_up_", and an absolute path is placed under "_root_" with "."
  // dropped. The result never leaves the resource folder: "/etc/./passwd" gives
  // resources/_root_/etc/passwd.
  EXPECT_EQ(directory(11, "../x"), ok(json::value(*resources + "/_up_/x")));
  EXPECT_EQ(directory(11, "/etc/./passwd"), ok(json::value(*resources + "/_root_/etc/passwd")));
  EXPECT_EQ(session.finish(), 0);
}

TEST(BuiltinFamilies, ImagesAndClosingThem) {
  DriverSession session;
  // A 2×1 image takes eight RGBA bytes. The reply value is the numeric resource id.
  Reply made = call(session, "plugin:image|new", R"({"rgba": [255, 0, 0, 255, 0, 0, 255, 128], "width": 2, "height": 1})");
  ASSERT_TRUE(made.ok && made.value.is_number()) << made;
  // Serialising the id gives JSON text that can be spliced into later request bodies.
  std::string rid = json::serialize(made.value);
  EXPECT_EQ(call(session, "plugin:image|size", R"({"rid": )" + rid + "}"), ok(json::value{{"width", 2}, {"height", 1}}));
  EXPECT_EQ(call(session, "plugin:image|rgba", R"({"rid": )" + rid + "}"),
            ok(json::array{255, 0, 0, 255, 0, 0, 255, 128}));
  // The data's length is not compared with the size.
  Reply loose = call(session, "plugin:image|new", R"({"rgba": [], "width": 64, "height": 64})");
  ASSERT_TRUE(loose.ok) << loose;
  // The unchecked image still gets a table entry of its own, with an id different from the first.
  EXPECT_NE(loose.value, made.value);

  // Closing answers null. Afterwards, both a second close and any image command on that id give
  // the same "invalid" text.
  EXPECT_EQ(call(session, "plugin:resources|close", R"({"rid": )" + rid + "}"), ok(nullptr));
  const std::string invalid = "The resource id " + rid + " is invalid.";
  EXPECT_EQ(call(session, "plugin:resources|close", R"({"rid": )" + rid + "}"), error(invalid));
  EXPECT_EQ(call(session, "plugin:image|size", R"({"rid": )" + rid + "}"), error(invalid));

  Reply from_bytes = call(session, "plugin:image|from_bytes", R"({"bytes": [137, 80, 78, 71]})");
  Reply from_path = call(session, "plugin:image|from_path", R"({"path": "/tmp/icon.png"})");
  EXPECT_FALSE(from_bytes.ok);
  EXPECT_FALSE(from_path.ok);
  // Only the substring is checked, so the rest of the loader's message may vary.
  EXPECT_NE(from_bytes.value.as_string().find("PNG or ICO"), std::string::npos) << from_bytes;
  EXPECT_NE(from_path.value.as_string().find("PNG or ICO"), std::string::npos) << from_path;
  EXPECT_EQ(session.finish(), 0);
}

TEST(BuiltinFamilies, WrongArgumentTypesChangeNothing) {
  DriverSession session;
  Reply made = call(session, "plugin:image|new", R"({"rgba": [1, 2, 3, 4], "width": 1, "height": 1})");
  ASSERT_TRUE(made.ok) << made;
  std::string rid = json::serialize(made.value);
  // Builds the prefix shared by every argument error: "invalid args `key` for command `cmd`: ".
  auto args = [](std::string_view key, std::string_view command) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
  };
  const std::string directory = args("directory", "resolve_directory");
  // The type is checked before the range. The string "14" fails as a string even though 14 is a
  // valid code, and 0, 24 and -3 fail the 1-to-23 range.
  const std::string code = ", expected a base directory code from 1 to 23";
  struct Case {
    std::string command;
    std::string body;
    std::string error;
  };
  // Covers type mismatches, range limits (256 exceeds u8, -1 is below u32), a missing required
  // key, and a resource id passed as a string.
  const Case cases[] = {
      {"path|resolve_directory", R"({"directory": "14"})", directory + "invalid type: string \"14\"" + code},
      {"path|resolve_directory", R"({"directory": 0})", directory + "invalid value: integer `0`" + code},
      {"path|resolve_directory", R"({"directory": 24})", directory + "invalid value: integer `24`" + code},
      {"path|resolve_directory", R"({"directory": -3})", directory + "invalid value: integer `-3`" + code},
      {"path|resolve_directory", R"({})", directory + "command resolve_directory missing required key directory"},
      {"path|resolve_directory", R"({"directory": 3, "path": 5})",
       args("path", "resolve_directory") + "invalid type: integer `5`, expected a string"},
      {"path|join", R"({"paths": "a/b"})", args("paths", "join") + "invalid type: string \"a/b\", expected a sequence"},
      {"path|basename", R"({"path": "a", "ext": 1})", args("ext", "basename") + "invalid type: integer `1`, expected a string"},
      {"image|new", R"({"rgba": [256], "width": 1, "height": 1})",
       args("rgba", "new") + "invalid value: integer `256`, expected u8"},
      {"image|new", R"({"rgba": [1], "width": -1, "height": 1})",
       args("width", "new") + "invalid value: integer `-1`, expected u32"},
      {"image|size", R"({"rid": -1})", args("rid", "size") + "invalid value: integer `-1`, expected u32"},
      {"resources|close", R"({"rid": -1})", args("rid", "close") + "invalid value: integer `-1`, expected u32"},
      {"resources|close", R"({"rid": ")" + rid + R"("})",
       args("rid", "close") + "invalid type: string \"" + rid + "\", expected u32"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(session, "plugin:" + c.command, c.body), error(c.error)) << c.command << " " << c.body;
  }
  // The image is still there, once.
  EXPECT_EQ(call(session, "plugin:image|size", R"({"rid": )" + rid + "}"), ok(json::value{{"width", 1}, {"height", 1}}));
  EXPECT_EQ(call(session, "plugin:resources|close", R"({"rid": )" + rid + "}"), ok(nullptr));
  EXPECT_FALSE(call(session, "plugin:resources|close", R"({"rid": )" + rid + "}").ok);
  EXPECT_EQ(session.finish(), 0);
}

// Another family's object (a menu item, say) in the same table: the image commands do
// not take it for an image, closing it runs its close action, and objects still held at
// exit are closed then.
TEST(BuiltinFamilies, OtherKindsOfResourceShareTheTable) {
  // Collects the names of closed Items. The test reads them under the same mutex while the session
  // is still running.
  struct Closed {
    std::mutex mutex;
    std::vector<std::string> names;
  } closed;
  // A non-image table entry whose close action records its name, so the test can see when and
  // whether it was closed.
  class Item final : public shell::Resource {
   public:
    Item(Closed& c, std::string n) : closed_(c), name_(std::move(n)) {}
    void on_close() override {
      std::lock_guard lock(closed_.mutex);
      closed_.names.push_back(name_);
    }

   private:
    Closed& closed_;
    std::string name_;
  };
  shell::ComponentServices* services = nullptr;
  StartOptions options;
  // Captures the application's services once it is built, giving the test direct access to the
  // shared resource table.
  options.on_built = [&services](shell::Application& app) { services = &app.services(); };
  DriverSession session(options);
  // A successful reply shows the application is built, so on_built has already set services.
  ASSERT_TRUE(call(session, "plugin:path|normalize", R"({"path": "a"})").ok);  // the window is open
  ASSERT_NE(services, nullptr);
  const bridge::WebViewLabels main{"main", "main"};
  // The two scopes differ: the WebView-scoped item is closed explicitly below, while the
  // Application-scoped one stays held until exit.
  auto item = services->resources.add(main, shell::ResourceScope::WebView, std::make_shared<Item>(closed, "item"));
  auto kept = services->resources.add(main, shell::ResourceScope::Application, std::make_shared<Item>(closed, "kept"));
  ASSERT_TRUE(item && kept);
  const std::string rid = std::to_string(*item);
  // An id that belongs to another kind of object gets the same "invalid" text as an id that was
  // closed.
  EXPECT_EQ(call(session, "plugin:image|size", R"({"rid": )" + rid + "}"),
            error("The resource id " + rid + " is invalid."));
  EXPECT_EQ(call(session, "plugin:resources|close", R"({"rid": )" + rid + "}"), ok(nullptr));
  {
    std::lock_guard lock(closed.mutex);
    // Only the explicitly closed item has run its close action so far.
    EXPECT_EQ(closed.names, std::vector<std::string>{"item"});
  }
  EXPECT_EQ(session.finish(), 0);
  // Finishing the session closes the object still held, after the one closed earlier.
  EXPECT_EQ(closed.names, (std::vector<std::string>{"item", "kept"}));
}

}  // namespace
}  // namespace tarvelo
