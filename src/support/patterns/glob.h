#pragma once
// Shell-style wildcard patterns, matched against a whole text: window labels and URL
// scopes. `*` matches any run of characters, `?` one character, `[abc]`, `[a-z]` one
// character of a class and `[!a-z]` or `[^a-z]` one character outside it; a metacharacter
// inside brackets stands for itself (`[*]`, `[?]`, `[[]`; `]` right after the opening
// bracket belongs to the class). `**` forming a whole path component (`**`, `**/x`,
// `x/**/y`, `x/**`) matches any number of path components. Backslash is an ordinary
// character. Characters are Unicode code points of the UTF-8 text.
//
// Matching simulates all pattern positions at once, so its time is bounded by the text
// length times the pattern length whatever the pattern ("a*a*a*a*b" included).
//
// Threads: a compiled Pattern is immutable; any thread may compile or match.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::glob {

struct MatchOptions {
  bool case_sensitive = true;
  // `*`, `?` and classes do not match "/" (`**` still does).
  bool require_literal_separator = false;
  // A "." that starts the text or follows "/" is matched only by a literal ".".
  bool require_literal_leading_dot = false;
};

class Pattern {
 public:
  // Errors read "Pattern syntax error near position {pos}: {message}", with the position
  // counted in code points from zero.
  static std::expected<Pattern, std::string> compile(std::string_view pattern);

  bool matches(std::string_view text, MatchOptions options = {}) const;

  const std::string& source() const { return source_; }

  struct ClassRange {
    char32_t first;
    char32_t last;
  };
  struct Token {
    enum class Kind { Literal, AnyChar, AnyRun, AnyDirectories, AnyTail, Class };
    Kind kind = Kind::Literal;
    char32_t literal = 0;
    bool negated = false;
    std::vector<ClassRange> ranges;         // Kind::Class
    std::vector<ClassRange> folded_ranges;  // the class under case folding
  };

 private:
  std::string source_;
  std::vector<Token> tokens_;
  bool literal_only_ = false;  // no wildcards: matching is a comparison with source_
};

// `text` as a pattern that matches exactly `text`: each metacharacter inside brackets.
std::string literal(std::string_view text);

}  // namespace tarvelo::glob
