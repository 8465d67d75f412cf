/*
 * Tests glob patterns through two parameterized fixtures. GlobMatch compiles each pattern, asserts
 * that compilation succeeds, and checks whether it matches the whole text under the case's
 * MatchOptions. GlobError checks that compilation fails with an exact message, including a
 * position counted in code points. The match cases are grouped into suites: plain labels, URL
 * scopes, character classes, options, recursive "**" and pathological star runs.
 */
#include "support/patterns/glob.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvelo::glob {
namespace {

// A case with no options member uses a default-constructed MatchOptions.
struct MatchCase {
  const char* pattern;
  const char* text;
  bool matches;
  MatchOptions options = {};
};

// Each of these three sets a single option by designated initializer and leaves the rest at their
// defaults.
constexpr MatchOptions kLiteralSeparator{.require_literal_separator = true};
constexpr MatchOptions kLiteralDot{.require_literal_leading_dot = true};
constexpr MatchOptions kIgnoreCase{.case_sensitive = false};

class GlobMatch : public testing::TestWithParam<MatchCase> {};

// Matching covers the whole text, never a prefix: "main" does not match "main2".
TEST_P(GlobMatch, MatchesWholeText) {
  const MatchCase& c = GetParam();
  // A compile failure stops the test here, so matches is never called on an error value.
  auto pattern = Pattern::compile(c.pattern);
  ASSERT_TRUE(pattern.has_value()) << pattern.error();
  EXPECT_EQ(pattern->matches(c.text, c.options), c.matches) << "'" << c.pattern << "' on '" << c.text << "'";
}

// The empty pattern matches only empty text, "*" also matches empty text, and "?" takes exactly
// one character.
INSTANTIATE_TEST_SUITE_P(
    Labels, GlobMatch,
    testing::Values(MatchCase{"main", "main", true}, MatchCase{"main", "main2", false},
                    MatchCase{"main", "Main", false}, MatchCase{"main", "", false}, MatchCase{"", "", true},
                    MatchCase{"*", "", true}, MatchCase{"win-?", "win-1", true}, MatchCase{"win-?", "win-", false},
                    MatchCase{"win-?", "win-12", false}));

INSTANTIATE_TEST_SUITE_P(
    UrlScopes, GlobMatch,
    testing::Values(MatchCase{"https://*", "https://a.b/c?d", true}, MatchCase{"https://*", "http://a.b/", false},
                    MatchCase{"mailto:*", "mailto:someone@example.com", true},
                    MatchCase{"https://*", "https://a.b/c?d", false, kLiteralSeparator},
                    MatchCase{"https://*.example.com/*", "https://x.example.com/p", true, kLiteralSeparator}));

// Both "!" and "^" negate a class. A ']' right after the opening bracket or its negation is
// literal, and so is a '-' at the end. '*', '?' and '[' are literal inside a class, and a lone
// backslash matches itself.
INSTANTIATE_TEST_SUITE_P(
    Classes, GlobMatch,
    testing::Values(MatchCase{"[abc]", "b", true}, MatchCase{"[abc]", "d", false}, MatchCase{"[a-c]x", "cx", true},
                    MatchCase{"[!a-c]", "d", true}, MatchCase{"[!a-c]", "b", false}, MatchCase{"[^a-c]", "b", false},
                    MatchCase{"a[*]", "a*", true}, MatchCase{"a[*]", "ab", false}, MatchCase{"[?]", "?", true},
                    MatchCase{"[[]", "[", true}, MatchCase{"[]]", "]", true}, MatchCase{"[!]]", "]", false},
                    MatchCase{"[a-]", "-", true}, MatchCase{"\\", "\\", true},
                    // Code points, not bytes.
                    MatchCase{"?", "\xC3\xA9", true}, MatchCase{"[\xC3\xA0-\xC3\xBF]", "\xC3\xA9", true},
                    MatchCase{"caf?", "caf\xC3\xA9", true}));

// Case folding also applies to ranges and to negated classes. A literal separator also stops '?'
// and classes from taking '/'. A literal leading dot requires a '.' at the start of the text or
// after '/' to appear literally in the pattern, while "a*" still takes the inner dot of "a.b".
INSTANTIATE_TEST_SUITE_P(
    Options, GlobMatch,
    testing::Values(MatchCase{"MAIN", "main", true, kIgnoreCase}, MatchCase{"[A-C]", "b", true, kIgnoreCase},
                    MatchCase{"[!A-C]", "b", false, kIgnoreCase}, MatchCase{"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", true, kIgnoreCase},
                    MatchCase{"a?b", "a/b", false, kLiteralSeparator}, MatchCase{"a[/]b", "a/b", false, kLiteralSeparator},
                    MatchCase{"*", ".hidden", false, kLiteralDot}, MatchCase{".*", ".hidden", true, kLiteralDot},
                    MatchCase{"a/*", "a/.b", false, kLiteralDot}, MatchCase{"a*", "a.b", true, kLiteralDot},
                    MatchCase{"?b", ".b", false, kLiteralDot}));

INSTANTIATE_TEST_SUITE_P(
    Recursive, GlobMatch,
    testing::Values(MatchCase{"**", "a/b/c", true}, MatchCase{"a/**/b", "a/b", true}, MatchCase{"a/**/b", "a/x/y/b", true},
                    MatchCase{"a/**/b", "a/xb", false}, MatchCase{"**/c", "c", true}, MatchCase{"**/c", "a/b/c", true},
                    MatchCase{"**/c", "abc", false}, MatchCase{"a/**", "a/b/c", true}, MatchCase{"a/**", "a", false},
                    MatchCase{"a/**/b", "a/x/y/b", true, kLiteralSeparator},
                    MatchCase{"a/**/b", "a/.x/b", false, kLiteralDot}));

// Backtracking matchers take exponential time here; this one answers at once.
INSTANTIATE_TEST_SUITE_P(
    Pathological, GlobMatch,
    testing::Values(MatchCase{"a*a*a*a*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
                    MatchCase{"*a*a*a*a*a*a*a*a*", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", true}));

// The whole message is compared, so both the position and the wording must match exactly.
struct ErrorCase {
  const char* pattern;
  const char* error;
};

class GlobError : public testing::TestWithParam<ErrorCase> {};

// The assertion returns before error() is read, which requires that compilation has failed.
TEST_P(GlobError, ReportsPositionAndReason) {
  const ErrorCase& c = GetParam();
  auto pattern = Pattern::compile(c.pattern);
  ASSERT_FALSE(pattern.has_value()) << c.pattern;
  EXPECT_EQ(pattern.error(), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GlobError,
    testing::Values(
        ErrorCase{"ab[cd", "Pattern syntax error near position 2: the character class opened here is not closed by `]`"},
        ErrorCase{"[]", "Pattern syntax error near position 0: the character class opened here is not closed by `]`"},
        ErrorCase{"[!]", "Pattern syntax error near position 0: the character class opened here is not closed by `]`"},
        ErrorCase{"x[z-a]", "Pattern syntax error near position 2: the range in this character class runs backwards"},
        ErrorCase{"a**", "Pattern syntax error near position 1: `**` must form a whole path component, as in `a/**/b`"},
        ErrorCase{"**b", "Pattern syntax error near position 0: `**` must form a whole path component, as in `a/**/b`"},
        ErrorCase{"a/***", "Pattern syntax error near position 4: a wildcard is `*` or `**`, not three or more stars"},
        // Positions count code points.
        ErrorCase{"\xC3\xA9\xC3\xA9[", "Pattern syntax error near position 2: the character class opened here is not closed by `]`"}));

}  // namespace
}  // namespace tarvelo::glob
