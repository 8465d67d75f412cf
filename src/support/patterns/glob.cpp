/*
 * Compiles a wildcard pattern into tokens and matches text against them by tracking every pattern
 * position at once. compile turns the pattern into code points and then into one token per
 * literal, "?", class, "*" or "**" form. Matcher steps a set of live states through the text one
 * code point at a time, and after each step adds the states that tokens able to match nothing lead
 * to. A pattern made of literals alone is compared as text when matching is case-sensitive.
 */
#include "support/patterns/glob.h"

#include <algorithm>

#include "support/patterns/unicode_tables.h"

namespace tarvelo::glob {
namespace {

using Token = Pattern::Token;
using Kind = Token::Kind;
using ClassRange = Pattern::ClassRange;

std::unexpected<std::string> syntax_error(std::size_t position, std::string_view message) {
  return std::unexpected("Pattern syntax error near position " + std::to_string(position) + ": " +
                         std::string(message));
}

bool in_ranges(const std::vector<ClassRange>& ranges, char32_t c) {
  return std::any_of(ranges.begin(), ranges.end(), [c](const ClassRange& r) { return r.first <= c && c <= r.last; });
}

// The class's members together with their case foldings, so that a folded text
// character is in it exactly when some member folds to the same character.
std::vector<ClassRange> fold_ranges(const std::vector<ClassRange>& ranges) {
  // Members are kept and fold targets are added one code point at a time, so under case folding
  // [A-C] also holds "a", "b" and "c".
  std::vector<ClassRange> out = ranges;
  unicode::for_each_case_fold([&](char32_t from, char32_t to) {
    if (in_ranges(ranges, from)) out.push_back({to, to});
  });
  return out;
}

class Matcher {
 public:
  Matcher(const std::vector<Token>& tokens, const MatchOptions& options) : tokens_(tokens), options_(options) {
    // There are two states per token plus the accepting one: the tokens of "a*" give states 0 to
    // 4, with 4 accepting.
    current_.assign(2 * tokens.size() + 1, 0);
    next_.assign(current_.size(), 0);
  }

  bool run(std::string_view text) {
    current_[0] = 1;
    // Tokens that may match nothing are passed over first, so "*" alone accepts the empty text.
    close(current_);
    std::size_t pos = 0;
    char32_t previous = 0;
    bool at_start = true;
    while (pos < text.size()) {
      const char32_t c = unicode::decode_utf8(text, pos);
      // Both ".a" and "x/.a" start a component with a dot; "x.a" does not.
      const bool leading_dot = options_.require_literal_leading_dot && c == '.' && (at_start || previous == '/');
      std::fill(next_.begin(), next_.end(), 0);
      bool any = false;
      for (std::size_t state = 0; state + 1 < current_.size(); ++state) {
        if (current_[state]) any |= step(state, c, leading_dot);
      }
      // No live state means nothing later can match, so the text is rejected early.
      if (!any) return false;
      close(next_);
      std::swap(current_, next_);
      previous = c;
      at_start = false;
    }
    return current_.back() != 0;
  }

 private:
  // State 2i: before token i. State 2i+1: inside a path component consumed by the `**/`
  // token i. The last state accepts.
  bool step(std::size_t state, char32_t c, bool leading_dot) {
    const std::size_t index = state / 2;
    const Token& token = tokens_[index];
    const bool separator = c == '/';
    const bool wildcard_may_take = !leading_dot && !(separator && options_.require_literal_separator);
    const std::size_t after = 2 * (index + 1);
    switch (token.kind) {
      case Kind::Literal:
        // Literals ignore both options: a literal "." or "/" always matches itself.
        return (same_character(c, token.literal)) && mark(after);
      case Kind::AnyChar:
        return wildcard_may_take && mark(after);
      case Kind::Class:
        return wildcard_may_take && class_contains(token, c) != token.negated && mark(after);
      case Kind::AnyRun:
        return wildcard_may_take && mark(state);
      // A trailing "**" goes through "/" whatever require_literal_separator says.
      case Kind::AnyTail:
        return !leading_dot && mark(state);
      case Kind::AnyDirectories:
        if (separator) return mark(2 * index);
        // In the odd state a component has already begun, so only the even state checks for a
        // leading dot.
        if (state % 2 == 0 && leading_dot) return false;
        return mark(2 * index + 1);
    }
    return false;
  }

  bool mark(std::size_t state) {
    next_[state] = 1;
    return true;
  }

  // Adds the states reachable without consuming a character.
  void close(std::vector<char>& states) const {
    // One pass in token order is enough, because each empty-matching token sets the state that the
    // next token's test reads.
    for (std::size_t index = 0; index < tokens_.size(); ++index) {
      const Kind kind = tokens_[index].kind;
      const bool may_be_empty = kind == Kind::AnyRun || kind == Kind::AnyTail || kind == Kind::AnyDirectories;
      if (may_be_empty && states[2 * index]) states[2 * (index + 1)] = 1;
    }
  }

  bool same_character(char32_t c, char32_t literal) const {
    if (c == literal) return true;
    return !options_.case_sensitive && unicode::simple_case_fold(c) == unicode::simple_case_fold(literal);
  }

  bool class_contains(const Token& token, char32_t c) const {
    if (options_.case_sensitive) return in_ranges(token.ranges, c);
    // The text character is folded and looked up in folded_ranges; negation is applied by the
    // caller.
    return in_ranges(token.folded_ranges, unicode::simple_case_fold(c));
  }

  const std::vector<Token>& tokens_;
  const MatchOptions& options_;
  std::vector<char> current_;
  std::vector<char> next_;
};

}  // namespace

std::expected<Pattern, std::string> Pattern::compile(std::string_view pattern) {
  std::u32string p;
  for (std::size_t pos = 0; pos < pattern.size();) p.push_back(unicode::decode_utf8(pattern, pos));

  Pattern result;
  result.source_ = std::string(pattern);
  std::size_t i = 0;
  while (i < p.size()) {
    const char32_t c = p[i];
    Token token;
    if (c == '?') {
      token.kind = Kind::AnyChar;
      ++i;
    } else if (c == '*') {
      std::size_t run = 0;
      while (i + run < p.size() && p[i + run] == '*') ++run;
      // The position reported is that of the third star.
      if (run > 2) return syntax_error(i + 2, "a wildcard is `*` or `**`, not three or more stars");
      if (run == 1) {
        token.kind = Kind::AnyRun;
        ++i;
      } else {
        const bool starts_component = i == 0 || p[i - 1] == '/';
        const bool ends_component = i + 2 == p.size() || p[i + 2] == '/';
        if (!starts_component || !ends_component) {
          return syntax_error(i, "`**` must form a whole path component, as in `a/**/b`");
        }
        if (i + 2 == p.size()) {
          token.kind = Kind::AnyTail;
          i += 2;
        } else {
          token.kind = Kind::AnyDirectories;  // takes its "/" along
          i += 3;
        }
      }
    } else if (c == '[') {
      std::size_t j = i + 1;
      if (j < p.size() && (p[j] == '!' || p[j] == '^')) {
        token.negated = true;
        ++j;
      }
      bool first = true;
      while (true) {
        if (j >= p.size()) return syntax_error(i, "the character class opened here is not closed by `]`");
        // A "]" right after "[", "[!" or "[^" is a member, so "[]]" matches "]".
        if (p[j] == ']' && !first) break;
        // A "-" just before "]" is a member: "[a-]" holds "a" and "-".
        if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
          if (p[j + 2] < p[j]) return syntax_error(j, "the range in this character class runs backwards");
          token.ranges.push_back({p[j], p[j + 2]});
          j += 3;
        } else {
          token.ranges.push_back({p[j], p[j]});
          ++j;
        }
        first = false;
      }
      token.kind = Kind::Class;
      token.folded_ranges = fold_ranges(token.ranges);
      i = j + 1;
    } else {
      token.kind = Kind::Literal;
      token.literal = c;
      ++i;
    }
    result.tokens_.push_back(std::move(token));
  }
  // An empty pattern counts as all literals, so it matches only the empty text.
  result.literal_only_ = std::all_of(result.tokens_.begin(), result.tokens_.end(),
                                     [](const Token& token) { return token.kind == Kind::Literal; });
  return result;
}

bool Pattern::matches(std::string_view text, MatchOptions options) const {
  if (literal_only_ && options.case_sensitive) return text == source_;
  return Matcher(tokens_, options).run(text);
}

std::string literal(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Working on bytes suffices, because the four metacharacters are ASCII and never occur inside
    // a multi-byte UTF-8 sequence. For example, "a*" becomes "a[*]".
    if (c == '*' || c == '?' || c == '[' || c == ']') {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace tarvelo::glob
