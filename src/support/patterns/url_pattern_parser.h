#pragma once
// The text side of URL patterns, below UrlPattern: the tokenizer, the parser that turns a
// component's pattern text into parts, and the two generators that turn parts back into a
// regular expression and into normalised pattern text. Nothing here parses URLs; the
// parser takes the component's canonicalisation as a callback. Pure functions; any
// thread.

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::urlpattern {

enum class TokenType {
  Open,           // {
  Close,          // }
  Regexp,         // (...), value without the parentheses
  Name,           // :name, value without the colon
  Char,
  EscapedChar,    // \c, value without the backslash
  OtherModifier,  // ? or +
  Asterisk,
  End,
  InvalidChar,    // only under the lenient policy
};

// Strict fails on malformed input; lenient turns it into InvalidChar tokens (used when
// splitting a whole-URL pattern into components, which must not fail on text that only
// one component will interpret).
enum class TokenizePolicy { Strict, Lenient };

struct Token {
  TokenType type = TokenType::End;
  std::size_t index = 0;  // byte offset of the token in the input
  std::string value;
};

std::expected<std::vector<Token>, std::string> tokenize(std::string_view input, TokenizePolicy policy);

enum class PartType { FixedText, Regexp, SegmentWildcard, FullWildcard };
enum class PartModifier { None, Optional, ZeroOrMore, OneOrMore };

struct Part {
  PartType type = PartType::FixedText;
  std::string value;  // the text of a fixed part, the expression of a regexp part
  PartModifier modifier = PartModifier::None;
  std::string name;
  std::string prefix;
  std::string suffix;
};

// How a component splits into segments: the delimiter ends a segment wildcard, the prefix
// is the character a named group or wildcard takes along as its prefix. Each is one code
// point or empty.
struct ComponentOptions {
  std::string delimiter;
  std::string prefix;
  bool ignore_case = false;
};
ComponentOptions default_component_options();
ComponentOptions hostname_component_options();
ComponentOptions pathname_component_options();

// Canonicalises fixed text of a component; an error rejects the pattern.
using EncodingCallback = std::function<std::expected<std::string, std::string>(std::string_view)>;

std::expected<std::vector<Part>, std::string> parse_pattern_string(std::string_view input,
                                                                   const ComponentOptions& options,
                                                                   const EncodingCallback& encode);

// The anchored expression for a part list and, for every named or numbered part, its name
// and the index of the capture group that holds its value. Groups that a regexp part
// itself declares get their own indices, so these need not be consecutive.
struct GeneratedRegexp {
  std::string source;
  std::vector<std::pair<std::string, std::size_t>> groups;
};
GeneratedRegexp generate_regexp(const std::vector<Part>& parts, const ComponentOptions& options);

// The normalised pattern text for a part list.
std::string generate_pattern_string(const std::vector<Part>& parts, const ComponentOptions& options);

std::string escape_pattern_string(std::string_view input);
std::string escape_regexp_string(std::string_view input);

// Whether a code point may start (first) or continue a group name.
bool is_valid_name_code_point(char32_t code_point, bool first);

inline constexpr std::string_view kFullWildcardRegexp = ".*";

}  // namespace tarvelo::urlpattern
