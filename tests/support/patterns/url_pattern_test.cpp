/*
 * Checks UrlPattern end to end. It covers splitting constructor strings into an Init, matching
 * inputs given as a parsed Url, a string or an Init, and reading named and numbered groups from
 * exec. It also covers ignore_case, the recompiling of generated component text, failing closed on
 * expressions that backtrack heavily, and refusing invalid patterns. origin_pattern turns a
 * constructor string into the scheme-and-host pattern that the OriginPattern cases run against.
 */
#include "support/patterns/url_pattern.h"

#include <gtest/gtest.h>

namespace tarvelo::urlpattern {

// Readable failure output for inits.
void PrintTo(const Init& init, std::ostream* out) {
  // Prints the fields in a fixed order, each quoted when set and shown as '-' when unset, so a
  // failed Init comparison shows which fields are present.
  for (const auto* field : {&init.protocol, &init.username, &init.password, &init.hostname, &init.port, &init.pathname,
                            &init.search, &init.hash, &init.base_url}) {
    *out << (*field ? "\"" + **field + "\" " : "- ");
  }
}

namespace {

// Records a failure for text that does not parse and returns about:blank instead, so the calling
// test can keep running.
url::Url parse(std::string_view text) {
  auto url = url::Url::parse(text);
  EXPECT_TRUE(url.has_value()) << text;
  return url ? *url : *url::Url::parse("about:blank");
}

// The way the permission table compiles a remote-origin pattern: the text names scheme
// and host; path, search and hash become wildcards.
UrlPattern origin_pattern(std::string_view text) {
  auto init = UrlPattern::parse_constructor_string(text);
  EXPECT_TRUE(init.has_value()) << init.error();
  // Treats a lone "/" the same as an absent path, so a pattern written with a trailing slash still
  // matches every path.
  if (!init->pathname || init->pathname->empty() || *init->pathname == "/") init->pathname = "*";
  if (!init->search || init->search->empty()) init->search = "*";
  if (!init->hash || init->hash->empty()) init->hash = "*";
  // The create call must come after the wildcards are filled in; an unset component would
  // otherwise take its value from the constructor string's defaults.
  auto pattern = UrlPattern::create(*init);
  EXPECT_TRUE(pattern.has_value()) << pattern.error();
  return *pattern;
}

TEST(UrlPattern, ConstructorStringLeavesOutWhatTheTextDoesNotGive) {
  auto init = UrlPattern::parse_constructor_string("https://app.tarvelo.com");
  ASSERT_TRUE(init.has_value()) << init.error();
  EXPECT_EQ(init->protocol, "https");
  EXPECT_EQ(init->hostname, "app.tarvelo.com");
  EXPECT_EQ(init->port, "");  // a host without a port means "no port"
  EXPECT_EQ(init->pathname, std::nullopt);
  EXPECT_EQ(init->search, std::nullopt);
  EXPECT_EQ(init->hash, std::nullopt);
  EXPECT_EQ(init->username, std::nullopt);

  // The escaped colon separates user name and password, so each lands in its own field.
  auto full = UrlPattern::parse_constructor_string("http://u\\:p@h:8080/a?b#c");
  ASSERT_TRUE(full.has_value()) << full.error();
  EXPECT_EQ(*full, (Init{"http", "u", "p", "h", "8080", "/a", "b", "c", std::nullopt}));
  // Unescaped, ":p" is a named group inside the user name.
  auto grouped = UrlPattern::parse_constructor_string("http://u:p@h");
  ASSERT_TRUE(grouped.has_value()) << grouped.error();
  EXPECT_EQ(grouped->username, "u:p");
  EXPECT_EQ(grouped->password, std::nullopt);

  // A relative constructor string fails without a base. With a base it succeeds, keeps the base
  // text on the Init and sets only the pathname.
  EXPECT_FALSE(UrlPattern::parse_constructor_string("/relative").has_value());
  auto relative = UrlPattern::parse_constructor_string("/relative", "https://a.example");
  ASSERT_TRUE(relative.has_value());
  EXPECT_EQ(relative->base_url, "https://a.example");
  EXPECT_EQ(relative->pathname, "/relative");
}

struct OriginCase {
  const char* url;
  bool matches;
};

class OriginPattern : public testing::TestWithParam<OriginCase> {};

TEST_P(OriginPattern, MatchesSchemeAndHostOnly) {
  // Static, so the pattern is compiled once and shared by every parameterised case.
  static const UrlPattern pattern = origin_pattern("https://app.tarvelo.com");
  const OriginCase& c = GetParam();
  EXPECT_EQ(pattern.test(parse(c.url)), c.matches) << c.url;
  // The string overload must agree with the parsed-Url overload on each case.
  EXPECT_EQ(pattern.test(std::string_view(c.url)), c.matches) << c.url;
}

// Host case is canonicalised, so an upper-case host matches. Path, query, fragment and user info
// do not affect the result. A longer host that contains the name, a host that has it as a prefix,
// a different top-level label and other schemes must all fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, OriginPattern,
    testing::Values(OriginCase{"https://app.tarvelo.com", true}, OriginCase{"https://app.tarvelo.com/", true},
                    OriginCase{"https://APP.tarvelo.com/x/y?q=1#frag", true},
                    OriginCase{"https://user:pw@app.tarvelo.com/", true},
                    // The pattern leaves the port empty: only the default port matches.
                    OriginCase{"https://app.tarvelo.com:443/", true}, OriginCase{"https://app.tarvelo.com:8443/", false},
                    OriginCase{"http://app.tarvelo.com/", false}, OriginCase{"https://evil.app.tarvelo.com/", false},
                    OriginCase{"https://app.tarvelo.com.evil.net/", false},
                    OriginCase{"https://app.tarvelo.co/", false}, OriginCase{"wss://app.tarvelo.com/", false}));

TEST(UrlPattern, FixedComponentsRespectIgnoreCase) {
  // Only pathname is set; every other component is left to create's defaults.
  auto sensitive = UrlPattern::create(Init{.pathname = "/Foo/Bar"});
  auto insensitive = UrlPattern::create(Init{.pathname = "/Foo/Bar"}, Options{.ignore_case = true});
  ASSERT_TRUE(sensitive && insensitive);
  const url::Url url = parse("https://x.example/foo/BAR");
  // Only the letter case of the path differs, so this shows case sensitivity is the default.
  EXPECT_FALSE(sensitive->test(url));
  EXPECT_TRUE(insensitive->test(url));
  // ignoreCase applies to pathname, search and hash only; hosts are canonical anyway.
  auto search = UrlPattern::create(Init{.search = "Q=1"}, Options{.ignore_case = true});
  ASSERT_TRUE(search);
  // The search component matches too, despite differing in case.
  EXPECT_TRUE(search->test(parse("https://x.example/?q=1")));
}

TEST(UrlPattern, ExecReportsGroupsByName) {
  auto pattern = UrlPattern::create("https://:sub.example.com/items/:id(\\d+)/*?");
  ASSERT_TRUE(pattern.has_value()) << pattern.error();
  auto match = pattern->exec("https://shop.example.com/items/42/extra?x");
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(match->hostname.input, "shop.example.com");
  EXPECT_EQ(match->hostname.groups, (decltype(match->hostname.groups){{"sub", "shop"}}));
  // Named groups keep their names, while unnamed wildcards are numbered from "0" in order of
  // appearance.
  EXPECT_EQ(match->pathname.groups, (decltype(match->pathname.groups){{"id", "42"}, {"0", "extra"}}));
  ASSERT_EQ(match->inputs.size(), 1u);
  // Inputs records what exec was given, here the single string.
  EXPECT_EQ(std::get<std::string>(match->inputs[0]), "https://shop.example.com/items/42/extra?x");

  auto without_tail = pattern->exec("https://shop.example.com/items/42");
  ASSERT_TRUE(without_tail.has_value());
  // When the optional tail is absent, its group is present with no value rather than missing.
  EXPECT_EQ(without_tail->pathname.groups, (decltype(match->pathname.groups){{"id", "42"}, {"0", std::nullopt}}));
  EXPECT_FALSE(pattern->test("https://shop.example.com/items/abc"));
  // True because of the custom '(\\d+)' expression; origin_pattern's wildcards alone give false.
  EXPECT_TRUE(pattern->has_regexp_groups());
  EXPECT_FALSE(origin_pattern("https://a.example").has_regexp_groups());
}

TEST(UrlPattern, InitInputsAreCanonicalisedAndResolvedAgainstTheirBase) {
  auto pattern = UrlPattern::create(Init{.hostname = "xn--caf-dma.com", .pathname = "/a/b"});
  ASSERT_TRUE(pattern.has_value()) << pattern.error();
  // The Unicode hostname is canonicalised to the pattern's ASCII form, and "/./" is removed from
  // the path before matching.
  EXPECT_TRUE(pattern->test(Init{.hostname = "CAF\xC3\x89.com", .pathname = "/a/./b"}));
  // A relative pathname resolves against the base URL, so "b" against "/a/c" becomes "/a/b".
  EXPECT_TRUE(pattern->test(Init{.pathname = "b", .base_url = "https://xn--caf-dma.com/a/c"}));
  // An input that does not canonicalise matches nothing instead of failing.
  EXPECT_FALSE(pattern->test(Init{.port = "99999"}));
  // A base that does not parse also fails the match instead of raising an error.
  EXPECT_FALSE(pattern->test(Init{.base_url = "not a url"}));
}

// Text that canonicalises to nothing (a newline between two wildcards) leaves no trace in the
// pattern text, which compiles again to a pattern that matches the same.
TEST(UrlPattern, PatternTextWrittenAroundVanishingTextCompilesAgain) {
  // Between two wildcards, and as an optional group.
  for (const char* pathname : {"/a*\n*?b", "/a{\n}?b"}) {
    // Each pattern must compile, and its generated pathname must compile again to identical text.
    // The two patterns must also give the same test result on each sample URL.
    auto pattern = UrlPattern::create(Init{.pathname = pathname});
    ASSERT_TRUE(pattern.has_value()) << pattern.error();
    auto again = UrlPattern::create(Init{.pathname = pattern->pathname()});
    ASSERT_TRUE(again.has_value()) << pattern->pathname() << ": " << again.error();
    EXPECT_EQ(again->pathname(), pattern->pathname()) << pathname;
    for (const char* url : {"https://x.example/ab", "https://x.example/a/x/yb", "https://x.example/b"}) {
      EXPECT_EQ(again->test(url), pattern->test(url)) << pathname << " " << url;
    }
  }
  // The first pattern's wildcards still allow slashes on both sides of the vanished text.
  EXPECT_TRUE(UrlPattern::create(Init{.pathname = "/a*\n*?b"})->test("https://x.example/a/x/yb"));
  // The optional group may be empty, so "/ab" matches.
  EXPECT_TRUE(UrlPattern::create(Init{.pathname = "/a{\n}?b"})->test("https://x.example/ab"));
}

// A page controls the URL; a pattern whose expression would backtrack for ages on it
// judges the URL not to match.
TEST(UrlPattern, PathologicalExpressionsFailClosedOnPageUrls) {
  // The nested quantifier can backtrack exponentially on a long run of 'a' with no 'b'.
  auto pattern = UrlPattern::create("https://((?:a+)+b).example.com/*");
  ASSERT_TRUE(pattern.has_value()) << pattern.error();
  // Short inputs still match normally.
  EXPECT_TRUE(pattern->test(parse("https://aaab.example.com/")));
  // Sixty a's and no b: the expected result is no match, not a hang.
  EXPECT_FALSE(pattern->test(parse("https://" + std::string(60, 'a') + ".example.com/")));
  // Exec fails closed the same way and yields no match at all.
  EXPECT_FALSE(pattern->exec(parse("https://" + std::string(60, 'a') + ".example.com/")).has_value());
}

TEST(UrlPattern, RejectsInvalidPatterns) {
  // An unsupported escape inside an expression, a duplicate group name, an unclosed IPv6 bracket,
  // a non-ASCII protocol expression and an unclosed brace must each be refused.
  for (const char* text : {"https://a.example/(\\m)", "https://a.example/:x/:x", "https://[::1/",
                           "(café)://x", "https://a.example/{x"}) {
    EXPECT_FALSE(UrlPattern::create(text).has_value()) << text;
  }
  // Ports above 65535 are refused when the pattern is created, not just when it is matched.
  EXPECT_FALSE(UrlPattern::create(Init{.port = "100000"}).has_value());
  // A base_url that does not parse as a URL makes create fail.
  EXPECT_FALSE(UrlPattern::create(Init{.pathname = "/x", .base_url = "relative"}).has_value());
}

}  // namespace
}  // namespace tarvelo::urlpattern
