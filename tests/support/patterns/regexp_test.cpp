#include "support/patterns/regexp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvelo::regexp {
namespace {

struct SearchCase {
  const char* pattern;
  bool ignore_case;
  const char* input;
  // The whole match and then each group, "<none>" for a group that took no part;
  // empty when the pattern must not match.
  std::vector<std::string> expected;
};

constexpr const char* kNone = "<none>";

std::vector<std::string> run(const SearchCase& c) {
  auto regex = Regex::compile(c.pattern, Flags{c.ignore_case});
  if (!regex) return {"<compile error: " + regex.error() + ">"};
  std::vector<std::optional<Capture>> captures;
  if (!regex->search(c.input, &captures)) return {};
  std::vector<std::string> out;
  const std::string_view input = c.input;
  for (const auto& capture : captures) {
    out.push_back(capture ? std::string(input.substr(capture->begin, capture->end - capture->begin)) : kNone);
  }
  return out;
}

class RegexSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(RegexSearch, MatchesLikeEcmaScript) {
  const SearchCase& c = GetParam();
  EXPECT_EQ(run(c), c.expected) << "/" << c.pattern << "/" << (c.ignore_case ? "vi" : "v") << " on \"" << c.input
                                << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Semantics, RegexSearch,
    testing::Values(
        // Leftmost match, then greedy versus lazy.
        SearchCase{"b+", false, "abbbc", {"bbb"}}, SearchCase{"b+?", false, "abbbc", {"b"}},
        SearchCase{"^(a+?)(a*)$", false, "aaa", {"aaa", "a", "aa"}},
        // Alternation prefers the left branch even when a longer one exists.
        SearchCase{"a|ab", false, "ab", {"a"}}, SearchCase{"^(?:a|ab)$", false, "ab", {"ab"}},
        // Counted repetition.
        SearchCase{"^a{2,3}$", false, "aaaa", {}}, SearchCase{"^a{2,}$", false, "aaaa", {"aaaa"}},
        SearchCase{"^(ab){2}$", false, "abab", {"abab", "ab"}},
        // Captures inside a repetition are reset at each iteration.
        SearchCase{"^(?:(a)|b)+$", false, "ab", {"ab", kNone}},
        SearchCase{"^(?:(a)|(b))+$", false, "ba", {"ba", "a", kNone}},
        // An iteration that matches nothing ends the loop instead of spinning.
        SearchCase{"^(a*)*$", false, "aa", {"aa", "aa"}}, SearchCase{"^(?:a?)*b$", false, "aab", {"aab"}},
        SearchCase{"(a*)+", false, "b", {"", ""}},
        // Optional groups that do not participate.
        SearchCase{"^(?:\\/([^\\/]+?))?$", false, "", {"", kNone}},
        // Anchors, word boundaries.
        SearchCase{"^b", false, "ab", {}}, SearchCase{"a$", false, "ab", {}},
        SearchCase{"\\bfoo\\b", false, "a foo.", {"foo"}}, SearchCase{"\\Boo", false, "foo", {"oo"}},
        // Lookaround, including captures kept from a positive lookahead.
        SearchCase{"a(?=b)", false, "acab", {"a"}}, SearchCase{"a(?!b)", false, "abac", {"a"}},
        SearchCase{"(?=(a+))a", false, "aaa", {"a", "aaa"}}, SearchCase{"(?<=\\$)\\d+", false, "cost $42", {"42"}},
        SearchCase{"(?<!\\$)\\b\\d+", false, "$4 5", {"5"}},
        // Lookbehind matches right to left: the greedy group nearest the position wins.
        SearchCase{"(?<=(\\d+)(\\d+))$", false, "1053", {"", "1", "053"}},
        // Backreferences, numbered and named, forward and inside lookbehind.
        SearchCase{"^(a+)b\\1$", false, "aabaa", {"aabaa", "aa"}}, SearchCase{"^(a+)b\\1$", false, "aaba", {}},
        SearchCase{"^(?<x>[ab])\\k<x>$", false, "bb", {"bb", "b"}},
        SearchCase{"(?<=\\1(a))b", false, "aab", {"b", "a"}},
        // Unicode sets: nesting, intersection, subtraction.
        SearchCase{"^[[a-z]--[aeiou]]+$", false, "xyz", {"xyz"}}, SearchCase{"^[[a-z]--[aeiou]]+$", false, "xaz", {}},
        SearchCase{"^[\\d&&[0-4]]$", false, "3", {"3"}}, SearchCase{"^[\\d&&[0-4]]$", false, "7", {}},
        SearchCase{"^[^]$", false, "\n", {"\n"}}, SearchCase{"^[]$", false, "a", {}},
        SearchCase{"^[\\q{x|y}]$", false, "y", {"y"}},
        // Code points, not bytes.
        SearchCase{"^.$", false, "\xC3\xA9", {"\xC3\xA9"}}, SearchCase{"^\\u{1F6B2}$", false, "\xF0\x9F\x9A\xB2", {"\xF0\x9F\x9A\xB2"}},
        SearchCase{"^\\uD83D\\uDEB2$", false, "\xF0\x9F\x9A\xB2", {"\xF0\x9F\x9A\xB2"}},
        SearchCase{"^[^a]$", false, "\xE2\x82\xAC", {"\xE2\x82\xAC"}},
        // The dot stops at line terminators.
        SearchCase{"^.*$", false, "a\nb", {}},
        // Case-insensitive: simple case folding, classes and negated classes.
        SearchCase{"^/foo$", true, "/FOO", {"/FOO"}}, SearchCase{"^[A-Z]+$", true, "abc", {"abc"}},
        SearchCase{"^[^k]$", true, "K", {}}, SearchCase{"^[[^k]]$", true, "K", {}},
        SearchCase{"^k$", true, "\xE2\x84\xAA", {"\xE2\x84\xAA"}},  // KELVIN SIGN
        SearchCase{"^\\w$", true, "\xC5\xBF", {"\xC5\xBF"}},        // LATIN SMALL LETTER LONG S
        SearchCase{"^(a)\\1$", true, "aA", {"aA", "a"}},
        SearchCase{"^\\u00e9$", true, "\xC3\x89", {"\xC3\x89"}}));

struct ErrorCase {
  const char* pattern;
  const char* why;
};

class RegexError : public testing::TestWithParam<ErrorCase> {};

TEST_P(RegexError, IsRejected) {
  const ErrorCase& c = GetParam();
  auto regex = Regex::compile(c.pattern);
  EXPECT_FALSE(regex.has_value()) << "/" << c.pattern << "/ should fail: " << c.why;
  if (!regex) {
    EXPECT_NE(regex.error().find(c.pattern), std::string::npos) << regex.error();
  }
}

INSTANTIATE_TEST_SUITE_P(
    UnicodeSetsSyntax, RegexError,
    testing::Values(ErrorCase{"(?R)", "no recursion syntax"}, ErrorCase{"\\H", "identity escapes are only for syntax characters"},
                    ErrorCase{"\\m", "identity escapes are only for syntax characters"},
                    ErrorCase{"a{2,1}", "quantifier bounds out of order"}, ErrorCase{"a{", "incomplete quantifier"},
                    ErrorCase{"}", "lone brace"}, ErrorCase{"]", "lone bracket"}, ErrorCase{"*a", "nothing to repeat"},
                    ErrorCase{"(?=a)*", "lookahead cannot be quantified"}, ErrorCase{"(a", "unterminated group"},
                    ErrorCase{"a)", "unmatched parenthesis"}, ErrorCase{"[a", "unterminated class"},
                    ErrorCase{"[a-]", "an unescaped '-' in a class"}, ErrorCase{"[(]", "an unescaped '(' in a class"},
                    ErrorCase{"[a&&&b]", "reserved double punctuator"}, ErrorCase{"[a-z&&b]", "a range as an operand of &&"},
                    ErrorCase{"[a&&b--c]", "mixed set operators"}, ErrorCase{"[z-a]", "range out of order"},
                    ErrorCase{"\\2(a)", "reference to a group that does not exist"},
                    ErrorCase{"\\k<y>(?<x>a)", "reference to a name that does not exist"},
                    ErrorCase{"(?<x>a)(?<x>b)", "duplicate group name"},
                    ErrorCase{"(?<\xE2\xB8\xAF>a)", "U+2E2F is Pattern_Syntax, so no ID_Start"},
                    ErrorCase{"(?<x\xE2\xB8\xAF>a)", "U+2E2F is Pattern_Syntax, so no ID_Continue"},
                    ErrorCase{"\\p{L}", "property escapes are a known gap"},
                    ErrorCase{"\\u{110000}", "beyond the last code point"}, ErrorCase{"\\x4", "short hex escape"},
                    ErrorCase{"\\01", "octal escapes are not allowed"}, ErrorCase{"\\", "trailing backslash"}));

TEST(Regex, CountsGroupsIncludingNamedOnesButNotLookaround) {
  EXPECT_EQ(count_capturing_groups("(a)(?:b)(?<n>c)(?=d)(?<=e)(?<!f)[\\(]\\(()"), 3u);
  auto regex = Regex::compile("(a)(?:b)(?<n>c)(?=d)(?<=e)(?<!f)[\\(]\\(()");
  ASSERT_TRUE(regex.has_value()) << regex.error();
  EXPECT_EQ(regex->capture_count(), 3u);
}

TEST(Regex, LongInputsDoNotExhaustTheStack) {
  const std::string input(1 << 20, 'a');
  auto regex = Regex::compile("^(?:a|b)*$");
  ASSERT_TRUE(regex.has_value());
  EXPECT_TRUE(regex->search(input));
  auto lazy = Regex::compile("^(.*?)b$");
  ASSERT_TRUE(lazy.has_value());
  EXPECT_FALSE(lazy->search(input));
}

// Nested quantifiers on an input they almost match take exponential time; the search gives
// up and finds nothing, also where a negative lookahead would turn that failure into a
// match. The same expressions still match what they match quickly.
TEST(Regex, PathologicalSearchesFailClosed) {
  const std::string almost(64, 'a');
  struct Case {
    const char* pattern;
    std::string input;
    bool matches;
  };
  const Case cases[] = {
      {"^(a+)+b$", almost, false},
      {"^(a|a)*b$", almost, false},
      {"^(?!(a+)+b$)", almost, false},  // ECMAScript: a match, after about 2^64 steps
      {"^(a+)+b$", "aaab", true},
      {"^(?!(a+)+b$)", "aaac", true},
  };
  for (const Case& c : cases) {
    auto regex = Regex::compile(c.pattern);
    ASSERT_TRUE(regex.has_value()) << regex.error();
    EXPECT_EQ(regex->search(c.input), c.matches) << c.pattern << " on " << c.input;
  }
}

TEST(Regex, RefusesNestingBeyondTheLimit) {
  EXPECT_TRUE(Regex::compile(std::string(200, '(') + std::string(200, ')')).has_value());
  EXPECT_FALSE(Regex::compile(std::string(100000, '(') + std::string(100000, ')')).has_value());
  EXPECT_FALSE(Regex::compile(std::string(100000, '[') + std::string(100000, ']')).has_value());
}

TEST(Regex, CopiesShareTheCompiledProgram) {
  auto regex = Regex::compile("^(x+)$");
  ASSERT_TRUE(regex.has_value());
  const Regex copy = *regex;
  std::vector<std::optional<Capture>> captures;
  ASSERT_TRUE(copy.search("xx", &captures));
  ASSERT_EQ(captures.size(), 2u);
  EXPECT_EQ(captures[1], (Capture{0, 2}));
}

}  // namespace
}  // namespace tarvelo::regexp
