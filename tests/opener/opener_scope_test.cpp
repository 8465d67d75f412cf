// The opener's scope: entry forms and their errors, the app rule, deny before allow, and
// path entries with variables.
#include <gtest/gtest.h>

#include <cstdlib>

#include <boost/json.hpp>

#include "opener/opener_scope.h"

namespace tarvelo::opener {
namespace {

namespace json = boost::json;

// Builds a Scope from JSON array texts of allow and deny entries, with "com.example.app" as the
// app identifier that path variables are resolved with. A parse failure is recorded as a test
// failure, and an empty Scope is returned so the caller still gets a value.
Scope scope_of(std::string_view allow, std::string_view deny = "[]") {
  context::ScopeLists lists;
  const json::value allowed = json::parse(allow);
  const json::value denied = json::parse(deny);
  for (const auto& v : allowed.as_array()) lists.allow.push_back(v);
  for (const auto& v : denied.as_array()) lists.deny.push_back(v);
  auto scope = parse_scope({&lists}, PathVariables{"com.example.app"});
  EXPECT_TRUE(scope.has_value()) << scope.error();
  return scope.value_or(Scope{});
}

// Each case is parsed on its own with no path variables. An empty expected error means the entry
// must parse; otherwise the error must begin with the expected text.
TEST(OpenerScope, EntryFormsAndTheirErrors) {
  const std::string entry_raw = "data did not match any variant of untagged enum EntryRaw";
  const std::string application = "data did not match any variant of untagged enum Application";
  struct Case {
    std::string value;
    std::string error;  // empty: parses
  };
  const Case cases[] = {
      {R"({"url":"https://*"})", ""},
      {R"({"url":"https://*","app":null})", ""},
      {R"({"url":"https://*","app":true})", ""},
      {R"({"url":"https://*","app":"firefox"})", ""},
      {R"({"path":"/tmp/*"})", ""},
      {R"("https://*")", entry_raw},
      {R"({})", entry_raw},
      {R"({"url":5})", entry_raw},
      {R"({"path":["/tmp"]})", entry_raw},
      {R"({"url":"https://*","app":5})", application},
      {R"({"url":"https://*","app":["firefox"]})", application},
      {R"({"url":"https://[a-"})", "Pattern syntax error near position"},
  };
  for (const Case& c : cases) {
    auto entry = parse_entry(json::parse(c.value), PathVariables{});
    if (c.error.empty()) {
      EXPECT_TRUE(entry.has_value()) << c.value << ": " << entry.error();
    } else {
      ASSERT_FALSE(entry.has_value()) << c.value;
      // The check is a prefix check because some messages carry more after the fixed text, such as
      // the position in a pattern syntax error.
      EXPECT_TRUE(entry.error().starts_with(c.error)) << c.value << ": " << entry.error();
    }
  }
  // One bad entry anywhere is the error of the whole scope.
  context::ScopeLists lists{{json::parse(R"({"url":"https://*"})")}, {json::parse(R"({"url":1})")}};
  // The allow list is valid and only the deny list holds a bad entry, yet the scope fails with
  // exactly that entry's error, unwrapped.
  auto scope = parse_scope({&lists}, PathVariables{});
  ASSERT_FALSE(scope.has_value());
  EXPECT_EQ(scope.error(), entry_raw);
}

TEST(OpenerScope, UrlsMatchTheRawTextCaseSensitivelyWithTheAppRule) {
  const Scope granted =
      scope_of(R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])");
  const std::optional<std::string> none;
  struct Case {
    std::string url;
    std::optional<std::string> with;
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.com/a?b#c", none, true},
      {"https://", none, true},
      {"http://", none, true},
      {"mailto:", none, true},
      {"tel:+4912345", none, true},
      {"HTTPS://example.com/", none, false},
      {"Mailto:a@b.c", none, false},
      {" https://example.com/", none, false},
      {"https:/example.com", none, false},
      {"file:///etc/passwd", none, false},
      {"javascript:alert(1)", none, false},
      {"ftp://example.com/", none, false},
      {"", none, false},
      {"https://example.com/", "firefox", false},
      {"https://example.com/", "inAppBrowser", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(allows_url(granted, c.url, c.with), c.allowed) << c.url << " with " << c.with.value_or("-");
  }
}

// Deny is checked before allow. The evil.example deny entry has app true, so it refuses with or
// without a program. An allow entry naming "mail" accepts only that program, so mailto with no
// program, or with "mail2", is refused. The tel entry with app false matches neither tel request
// here.
TEST(OpenerScope, DenyEntriesComeFirstAndAppRulesDecideWhichEntryMatches) {
  const Scope scope = scope_of(R"([{"url":"https://*","app":true},{"url":"mailto:*","app":"mail"},
                                   {"url":"tel:*","app":false},{"path":"/tmp/*"}])",
                               R"([{"url":"https://evil.example/*","app":true},{"url":"https://*.test/*"}])");
  struct Case {
    std::string url;
    std::optional<std::string> with;
    bool allowed;
  };
  const Case cases[] = {
      {"https://ok.example/", std::nullopt, true},
      {"https://ok.example/", "firefox", true},
      {"https://evil.example/x", std::nullopt, false},
      {"https://evil.example/x", "firefox", false},
      // The deny entry without an app member only refuses requests without a program.
      {"https://a.test/x", std::nullopt, false},
      {"https://a.test/x", "firefox", true},
      {"mailto:a@b.c", "mail", true},
      {"mailto:a@b.c", "mail2", false},
      {"mailto:a@b.c", std::nullopt, false},
      {"tel:1", std::nullopt, false},
      {"tel:1", "phone", false},
      // Path entries never match URLs.
      {"/tmp/x", std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(allows_url(scope, c.url, c.with), c.allowed) << c.url << " with " << c.with.value_or("-");
  }
}

// HOME holds brackets so the cases can show its value is taken as literal text and not as pattern
// syntax: "/home/u1/docs/a.txt" does not match.
TEST(OpenerScope, PathEntriesWithVariablesDirectoriesAndPrograms) {
  ::setenv("HOME", "/home/u[1]", 1);
  ::unsetenv("XDG_DATA_HOME");
  const Scope scope = scope_of(R"([{"path":"$HOME/docs/*"},{"path":"$APPDATA/**","app":"viewer"},
                                   {"url":"/srv/*"},{"path":"/srv/**"}])",
                               R"([{"path":"/srv/secret/**"}])");
  struct Case {
    std::string path;
    std::optional<std::string> with;
    bool allowed;
  };
  const Case cases[] = {
      {"/home/u[1]/docs/a.txt", std::nullopt, true},
      // `*` stays in one directory.
      {"/home/u[1]/docs/sub/a.txt", std::nullopt, false},
      {"/home/u1/docs/a.txt", std::nullopt, false},
      {"/home/u[1]/.local/share/com.example.app/x/y", "viewer", true},
      // The app rule of any allow path entry may accept the program.
      {"/home/u[1]/docs/a.txt", "viewer", true},
      {"/home/u[1]/docs/a.txt", "other", false},
      {"/srv/public/a", std::nullopt, true},
      {"/srv/secret/a", std::nullopt, false},
  };
  for (const Case& c : cases) {
    // The last argument is false here; the dotted scope below shows that true makes a leading dot
    // need a literal dot.
    EXPECT_EQ(allows_path(scope, c.path, c.with, false), c.allowed) << c.path << " with " << c.with.value_or("-");
  }
  // A leading dot needs a literal dot when asked to.
  const Scope dotted = scope_of(R"([{"path":"/data/*"}])");
  EXPECT_TRUE(allows_path(dotted, "/data/.hidden", std::nullopt, false));
  EXPECT_FALSE(allows_path(dotted, "/data/.hidden", std::nullopt, true));

  // A variable without a value leaves its entry matching nothing.
  ::unsetenv("HOME");
  // With HOME unset the entry is still kept in the allow list, but it has no compiled pattern.
  const Scope homeless = scope_of(R"([{"path":"$HOME/*"}])");
  ASSERT_EQ(homeless.allow.size(), 1u);
  EXPECT_FALSE(homeless.allow[0].pattern.has_value());
  EXPECT_FALSE(allows_path(homeless, "/x", std::nullopt, false));
}

}  // namespace
}  // namespace tarvelo::opener
