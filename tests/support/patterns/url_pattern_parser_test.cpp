/*
 * Checks the URL-pattern tokenizer and parser. Token lists from tokenize are rendered by describe
 * and compared as whole strings. Parsed parts go through generate_pattern_string and
 * generate_regexp and are compared with expected text. The keep callback returns fixed text
 * unchanged, so the normalisation cases see the raw text, while upper shows that the callback both
 * rewrites fixed text and can fail the parse.
 */
#include "support/patterns/url_pattern_parser.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace tarvelo::urlpattern {
namespace {

// Renders tokens as space-separated type@index entries, with the value in single quotes when it is
// not empty; a name token at 1 with value id prints as name@1'id'.
std::string describe(const std::vector<Token>& tokens) {
  // Indexed by the numeric token type, so these names must stay in the enum's declaration order.
  static constexpr const char* kNames[] = {"open", "close", "regexp", "name", "char",
                                           "escaped", "modifier", "asterisk", "end", "invalid"};
  std::string out;
  for (const Token& token : tokens) {
    if (!out.empty()) out += ' ';
    out += kNames[static_cast<int>(token.type)];
    // The index is a byte offset into the input, so a multi-byte character moves the next index on
    // by its encoded length.
    out += '@' + std::to_string(token.index);
    if (!token.value.empty()) out += "'" + token.value + "'";
  }
  return out;
}

TEST(UrlPatternTokenizer, SplitsEveryKindOfToken) {
  // Positions: '/' is at 0, ':' at 1, '(' at 4, '?' at 9, '{' at 10, '*' at 13 and '\\' at 14. A
  // name or regexp token sits at its introducing ':' or '(' and holds the text without it, the
  // escaped token sits at the backslash and holds only the following character, and end sits at
  // the input length, 16.
  auto tokens = tokenize("/:id(\\d+)?{x}*\\:", TokenizePolicy::Strict);
  ASSERT_TRUE(tokens.has_value()) << tokens.error();
  EXPECT_EQ(describe(*tokens),
            "char@0'/' name@1'id' regexp@4'\\d+' modifier@9'?' open@10'{' char@11'x' close@12'}' "
            "asterisk@13'*' escaped@14':' end@16");
}

TEST(UrlPatternTokenizer, NamesFollowIdentifierRulesOverCodePoints) {
  auto tokens = tokenize(":caf\xC3\xA9-:$x_1", TokenizePolicy::Strict);
  ASSERT_TRUE(tokens.has_value()) << tokens.error();
  // The two-byte sequence continues the name and covers bytes 4 and 5, so '-' lands at 6. The
  // second name shows that '$', '_' and a digit are accepted after the colon, and it runs to byte
  // 11 with end at 12.
  EXPECT_EQ(describe(*tokens), "name@0'caf\xC3\xA9' char@6'-' name@7'$x_1' end@12");
}

// U+2E2F VERTICAL TILDE is a modifier letter (Lm) but also Pattern_Syntax, which keeps it
// out of ID_Start and ID_Continue: it ends a name, and cannot begin one.
TEST(UrlPatternTokenizer, VerticalTildeIsNoNameCharacter) {
  auto tokens = tokenize(":a\xE2\xB8\xAF", TokenizePolicy::Strict);
  ASSERT_TRUE(tokens.has_value()) << tokens.error();
  // The name stops after 'a' at byte 2, and the three-byte character becomes a plain char token,
  // putting end at 5.
  EXPECT_EQ(describe(*tokens), "name@0'a' char@2'\xE2\xB8\xAF' end@5");
  // With no name character after the colon, strict tokenizing fails, just as the lone ':' case
  // does.
  EXPECT_FALSE(tokenize(":\xE2\xB8\xAF", TokenizePolicy::Strict).has_value());
}

struct MalformedCase {
  // Must fail under the strict policy.
  const char* input;
  const char* lenient;  // the tokens under the lenient policy
};

// Runs one StrictFailsAndLenientMarksInvalid check for each MalformedCase listed below.
class UrlPatternTokenizerErrors : public testing::TestWithParam<MalformedCase> {};

TEST_P(UrlPatternTokenizerErrors, StrictFailsAndLenientMarksInvalid) {
  const MalformedCase& c = GetParam();
  EXPECT_FALSE(tokenize(c.input, TokenizePolicy::Strict).has_value()) << c.input;
  auto lenient = tokenize(c.input, TokenizePolicy::Lenient);
  // The lenient policy never fails on these inputs; it reports the problem inside the token list.
  ASSERT_TRUE(lenient.has_value());
  EXPECT_EQ(describe(*lenient), c.lenient) << c.input;
}

// In lenient mode the offending character becomes an invalid token and tokenizing resumes right
// after it. A trailing backslash, a bare colon, an unclosed group, an empty group, a group
// starting with '?', a nested group and a non-ASCII character inside a group each fail at the
// backslash, colon or opening parenthesis. So in '(a(b))' the inner '(b)' at byte 2 is then read
// as its own regexp token.
INSTANTIATE_TEST_SUITE_P(
    Cases, UrlPatternTokenizerErrors,
    testing::Values(MalformedCase{"a\\", "char@0'a' invalid@1'\\' end@2"},
                    MalformedCase{":", "invalid@0':' end@1"},
                    MalformedCase{"(", "invalid@0'(' end@1"},
                    MalformedCase{"()", "invalid@0'(' char@1')' end@2"},
                    MalformedCase{"(?x)", "invalid@0'(' modifier@1'?' char@2'x' char@3')' end@4"},
                    MalformedCase{"(a(b))", "invalid@0'(' char@1'a' regexp@2'b' char@5')' end@6"},
                    MalformedCase{"(\xC3\xA9)", "invalid@0'(' char@1'\xC3\xA9' char@3')' end@4"}));

// Identity encoding callback: fixed text passes through untouched.
std::expected<std::string, std::string> keep(std::string_view text) { return std::string(text); }

// Yields "<error>" when the text does not parse, so a failed reparse shows up as a mismatch in the
// EXPECT_EQ instead of aborting the test.
std::string round_trip(std::string_view input, const ComponentOptions& options) {
  auto parts = parse_pattern_string(input, options, keep);
  if (!parts) return "<error>";
  return generate_pattern_string(*parts, options);
}

struct NormaliseCase {
  const char* input;
  // Pathname options give the segment wildcard that excludes '/', as the expected expressions
  // show.
  bool pathname;  // pathname options, else the defaults
  const char* pattern;
  const char* regexp;
};

class UrlPatternNormalise : public testing::TestWithParam<NormaliseCase> {};

TEST_P(UrlPatternNormalise, GeneratesPatternAndExpression) {
  const NormaliseCase& c = GetParam();
  // The same options must be used for parsing and generating, since the wildcard and separator
  // depend on them.
  const ComponentOptions options = c.pathname ? pathname_component_options() : default_component_options();
  auto parts = parse_pattern_string(c.input, options, keep);
  ASSERT_TRUE(parts.has_value()) << parts.error();
  EXPECT_EQ(generate_pattern_string(*parts, options), c.pattern) << c.input;
  EXPECT_EQ(generate_regexp(*parts, options).source, c.regexp) << c.input;
  // The normalised text denotes the same parts.
  EXPECT_EQ(round_trip(c.pattern, options), c.pattern) << c.input;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlPatternNormalise,
    testing::Values(
        NormaliseCase{"/foo/bar", true, "/foo/bar", "^\\/foo\\/bar$"},
        NormaliseCase{"/:id", true, "/:id", "^(?:\\/([^\\/]+?))$"},
        NormaliseCase{"/:id?", true, "/:id?", "^(?:\\/([^\\/]+?))?$"},
        NormaliseCase{"/:id+", true, "/:id+", "^(?:\\/((?:[^\\/]+?)(?:\\/(?:[^\\/]+?))*))$"},
        NormaliseCase{"/:id*", true, "/:id*", "^(?:\\/((?:[^\\/]+?)(?:\\/(?:[^\\/]+?))*))?$"},
        NormaliseCase{"/(.*)", true, "/*", "^(?:\\/(.*))$"},
        NormaliseCase{"*", false, "*", "^(.*)$"},
        NormaliseCase{"{a.}?b", false, "{a.}?b", "^(?:a\\.)?b$"},
        NormaliseCase{"/:foo\\bar", true, "{/:foo}bar", "^(?:\\/([^\\/]+?))bar$"},
        NormaliseCase{"*\\/*", true, "*/{*}", "^(.*)\\/(.*)$"},
        NormaliseCase{"{:foo}(.*)", true, "{:foo}(.*)", "^([^\\/]+?)(.*)$"},
        NormaliseCase{"{:foo}{(.*)bar}", true, ":foo{*bar}", "^([^\\/]+?)(?:(.*)bar)$"},
        NormaliseCase{":a(x)", false, ":a(x)", "^(x)$"}));

// Group "0" is the unnamed expression at capture index 1. Its own named group takes index 2, so
// ':name' is at index 3, and the groups list carries only the two pattern groups.
TEST(UrlPatternParser, GroupIndicesSkipGroupsInsideExpressions) {
  auto parts = parse_pattern_string("/(a(?<inner>b))/:name", pathname_component_options(), keep);
  ASSERT_TRUE(parts.has_value()) << parts.error();
  const GeneratedRegexp generated = generate_regexp(*parts, pathname_component_options());
  ASSERT_EQ(generated.groups.size(), 2u);
  EXPECT_EQ(generated.groups[0], (std::pair<std::string, std::size_t>{"0", 1}));
  EXPECT_EQ(generated.groups[1], (std::pair<std::string, std::size_t>{"name", 3}));
}

TEST(UrlPatternParser, RejectsMalformedPatterns) {
  // A duplicate group name, an unclosed brace, nested braces, a stray closing brace, an unclosed
  // parenthesis and a trailing backslash must each fail.
  for (const char* input : {"/:a/:a", "{foo", "{a{b}}", "}", "/(", "a\\"}) {
    EXPECT_FALSE(parse_pattern_string(input, pathname_component_options(), keep).has_value()) << input;
  }
}

TEST(UrlPatternParser, EncodesFixedTextAndReportsEncodingErrors) {
  // Upper-cases the text it is given and fails with "bang" whenever the text holds '!'.
  const EncodingCallback upper = [](std::string_view text) -> std::expected<std::string, std::string> {
    if (text.find('!') != std::string_view::npos) return std::unexpected("bang");
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
  };
  auto parts = parse_pattern_string("ab{cd}?:x", default_component_options(), upper);
  ASSERT_TRUE(parts.has_value());
  // Fixed text, including the text inside braces, goes through the callback, while the group name
  // x stays lower-case.
  EXPECT_EQ(generate_pattern_string(*parts, default_component_options()), "AB{CD}?:x");
  auto failed = parse_pattern_string("a!:x", default_component_options(), upper);
  ASSERT_FALSE(failed.has_value());
  // The callback's error string comes back from parse_pattern_string unchanged.
  EXPECT_EQ(failed.error(), "bang");
}

}  // namespace
}  // namespace tarvelo::urlpattern
