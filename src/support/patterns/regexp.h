#pragma once
// A small backtracking regular-expression engine with ECMAScript syntax and semantics in
// the "unicode sets" mode (the `v` flag), optionally case-insensitive (the `i` flag).
// It exists for URL patterns: patterns compile once and then run against short strings.
//
// Supported: alternation, capturing, named and non-capturing groups, greedy and lazy
// quantifiers, ^ $ \b \B, lookahead and lookbehind, backreferences (numbered and named),
// the class escapes \d \s \w and their negations, character classes with nesting,
// intersection (&&) and subtraction (--), and the character escapes of the standard.
// Not supported (compile errors): Unicode property escapes (\p, \P), multi-character
// strings in classes (\q{ab}), pattern modifiers ((?i:...)), and duplicate group names.
//
// Input and patterns are UTF-8; matching works on code points. Positions are byte
// offsets into the input. Like any backtracking engine, nested quantifiers such as
// "(a*)*b" can take exponential time on unlucky input, so patterns should come from the
// program's own configuration, not from pages. Since the input does come from pages, a
// search that has to go back to a choice point more than a hundred thousand times (plus
// 64 per byte of input) stops and finds no match: it fails closed (no match, no grant).
// Nesting deeper than 256 groups or classes is refused.
//
// Compiled expressions are immutable and may be used from any thread at once.

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::regexp {

struct Flags {
  bool ignore_case = false;
};

// Byte range [begin, end) of a capture in the input.
struct Capture {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool operator==(const Capture&) const = default;
};

struct Program;

class Regex {
 public:
  // Returns a message naming the problem when the pattern is not a valid expression.
  static std::expected<Regex, std::string> compile(std::string_view pattern, Flags flags = {});

  // Capturing groups, not counting the whole match.
  std::size_t capture_count() const;

  // Finds the leftmost match, as RegExp.prototype.exec does for a regular expression
  // without the global and sticky flags. On a match, `captures` (when given) receives
  // capture_count() + 1 entries: the whole match first, then each group, nothing for a
  // group that took no part in the match.
  bool search(std::string_view input, std::vector<std::optional<Capture>>* captures = nullptr) const;

 private:
  explicit Regex(std::shared_ptr<const Program> program) : program_(std::move(program)) {}
  std::shared_ptr<const Program> program_;
};

// Counts the capturing groups of a pattern by their opening parentheses, without
// validating it otherwise.
std::size_t count_capturing_groups(std::string_view pattern);

}  // namespace tarvelo::regexp
