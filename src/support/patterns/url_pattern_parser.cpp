/*
 * Turns one component's pattern text into tokens, then into parts, and turns parts back into an
 * anchored regular-expression source and a normalised pattern string. Tokenizer decodes the UTF-8
 * input into code points up front and keeps each one's byte offset, so token values are slices of
 * the input and error offsets are byte offsets. PatternParser tokenizes in strict mode and walks
 * the tokens with a cursor. It gathers plain text in a pending buffer, canonicalises text through
 * the caller's encoding callback, and emits parts in input order. Unnamed groups get the names
 * "0", "1", and so on. generate_regexp and generate_pattern_string both read the delimiter and
 * prefix from ComponentOptions, so they need the options the parts were parsed with.
 */
#include "support/patterns/url_pattern_parser.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "support/patterns/regexp.h"
#include "support/patterns/unicode_tables.h"

namespace tarvelo::urlpattern {
namespace {

bool is_ascii(char32_t c) { return c < 0x80; }

// Builds strings by appending pieces (also sidesteps a false -Wrestrict in GCC 12 on
// "literal" + std::string chains).
void append(std::string& out, std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) out.append(piece);
}

std::string concat(std::initializer_list<std::string_view> pieces) {
  std::string out;
  append(out, pieces);
  return out;
}

// index_ is the code point where the current token starts, next_index_ is one past the last code
// point read, and code_point_ is that last code point. Every token records the byte offset of
// index_, not of its value.
class Tokenizer {
 public:
  // offsets_ gets one more entry than code_points_, so offsets_[code_points_.size()] is the
  // input's byte length; add_token relies on this when a value runs to the end.
  Tokenizer(std::string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {
    std::size_t pos = 0;
    while (pos < input.size()) {
      offsets_.push_back(pos);
      code_points_.push_back(unicode::decode_utf8(input, pos));
    }
    offsets_.push_back(input.size());
  }

  // Every branch either adds a token, which moves index_ past it, or stops the loop, so the scan
  // always advances. For example, "a:id" gives Char "a", Name "id", then End.
  std::expected<std::vector<Token>, std::string> run() {
    const std::size_t length = code_points_.size();
    while (index_ < length) {
      seek_and_get_next(index_);
      if (code_point_ == '*') {
        add_token_default(TokenType::Asterisk);
      } else if (code_point_ == '+' || code_point_ == '?') {
        add_token_default(TokenType::OtherModifier);
      } else if (code_point_ == '\\') {
        // In lenient mode the trailing backslash becomes an InvalidChar token and index_ reaches
        // the end, so the loop ends.
        if (index_ == length - 1) {
          if (!error(next_index_, index_, "a backslash at the end of the pattern escapes nothing")) break;
          continue;
        }
        // The EscapedChar value is only the escaped code point, without the backslash, while
        // index_ moves past both.
        const std::size_t escaped_index = next_index_;
        get_next();
        add_token_with_default_length(TokenType::EscapedChar, next_index_, escaped_index);
      } else if (code_point_ == '{') {
        add_token_default(TokenType::Open);
      } else if (code_point_ == '}') {
        add_token_default(TokenType::Close);
      } else if (code_point_ == ':') {
        if (!read_name()) break;
      } else if (code_point_ == '(') {
        if (!read_regexp()) break;
      } else {
        add_token_default(TokenType::Char);
      }
    }
    // Under the strict policy the first error stops the scan, and no End token is added.
    if (!error_.empty()) return std::unexpected(error_);
    add_token_with_default_length(TokenType::End, index_, index_);
    return std::move(tokens_);
  }

 private:
  // Returns false when the tokenizer must stop (strict policy).
  bool read_name() {
    // The first code point after ':' is checked with the rules for a name's start and the rest
    // with the rules for its continuation. name_position stops at the first code point that fails,
    // or at the end.
    std::size_t name_position = next_index_;
    const std::size_t name_start = name_position;
    while (name_position < code_points_.size()) {
      seek_and_get_next(name_position);
      if (!is_valid_name_code_point(code_point_, name_position == name_start)) break;
      name_position = next_index_;
    }
    // For an empty name in lenient mode, the InvalidChar token covers only the ':' and scanning
    // resumes right after it.
    if (name_position <= name_start) {
      return error(name_start, index_, "a ':' must be followed by a group name");
    }
    add_token_with_default_length(TokenType::Name, name_position, name_start);
    return true;
  }

  // Scans from the code point after '(' and counts depth until the matching ')'. On success,
  // position is one past that ')'. For "(\d+)", start is 1, the ')' is at 4, position becomes 5,
  // and the value is the 3 code points "\d+".
  bool read_regexp() {
    const std::size_t length = code_points_.size();
    int depth = 1;
    std::size_t position = next_index_;
    const std::size_t start = position;
    const char* problem = nullptr;
    while (position < length) {
      seek_and_get_next(position);
      if (!is_ascii(code_point_)) {
        problem = "a regular expression group may contain only ASCII characters";
        break;
      }
      // Only a '?' as the group's first code point is refused, so "(?:a)" fails at the top level
      // while "(a(?:b))" is accepted.
      if (position == start && code_point_ == '?') {
        problem = "a regular expression group may not start with '?'";
        break;
      }
      // An escape consumes the next code point too, so an escaped ')' or '(' does not change
      // depth.
      if (code_point_ == '\\') {
        if (position == length - 1) {
          problem = "a backslash at the end of the pattern escapes nothing";
          break;
        }
        get_next();
        if (!is_ascii(code_point_)) {
          problem = "a regular expression group may contain only ASCII characters";
          break;
        }
        position = next_index_;
        continue;
      }
      if (code_point_ == ')') {
        --depth;
        if (depth == 0) {
          position = next_index_;
          break;
        }
      } else if (code_point_ == '(') {
        ++depth;
        if (position == length - 1) {
          problem = "unclosed regular expression group";
          break;
        }
        // Peeks at the code point after a nested '(' and then restores next_index_, so the '?' is
        // scanned again normally on the next pass.
        const std::size_t temporary = next_index_;
        get_next();
        if (code_point_ != '?') {
          problem = "a nested group in a regular expression must be non-capturing or named";
          break;
        }
        next_index_ = temporary;
      }
      position = next_index_;
    }
    // In lenient mode the InvalidChar token covers just the opening '(' and scanning continues
    // inside the group.
    if (problem != nullptr) return error(start, index_, problem);
    if (depth != 0) return error(start, index_, "unclosed regular expression group");
    const std::size_t regexp_length = position - start - 1;
    if (regexp_length == 0) return error(start, index_, "empty regular expression group");
    add_token(TokenType::Regexp, position, start, regexp_length);
    return true;
  }

  // No bounds check here: callers make sure next_index_ is below code_points_.size() before
  // reading.
  void get_next() {
    code_point_ = code_points_[next_index_];
    ++next_index_;
  }
  void seek_and_get_next(std::size_t index) {
    next_index_ = index;
    get_next();
  }

  // Positions are code-point indices. offsets_ maps them to byte ranges, so the token value keeps
  // the original UTF-8 bytes. index_ then moves to next_position.
  void add_token(TokenType type, std::size_t next_position, std::size_t value_position, std::size_t value_length) {
    const std::size_t begin = offsets_[value_position];
    const std::size_t end = offsets_[value_position + value_length];
    tokens_.push_back(Token{type, offsets_[index_], std::string(input_.substr(begin, end - begin))});
    index_ = next_position;
  }
  void add_token_with_default_length(TokenType type, std::size_t next_position, std::size_t value_position) {
    add_token(type, next_position, value_position, next_position - value_position);
  }
  void add_token_default(TokenType type) { add_token_with_default_length(type, next_index_, index_); }

  // Strict: stores a message with the byte offset of the current token start and returns false so
  // the caller stops. Lenient: emits InvalidChar over [value_position, next_position) and carries
  // on.
  bool error(std::size_t next_position, std::size_t value_position, const char* message) {
    if (policy_ == TokenizePolicy::Strict) {
      error_ = concat({"Invalid pattern '", input_, "': ", message, " (at offset ", std::to_string(offsets_[index_]), ")"});
      return false;
    }
    add_token_with_default_length(TokenType::InvalidChar, next_position, value_position);
    return true;
  }

  std::string_view input_;
  TokenizePolicy policy_;
  std::vector<char32_t> code_points_;
  std::vector<std::size_t> offsets_;  // byte offset of each code point, plus the end
  std::vector<Token> tokens_;
  std::size_t index_ = 0;
  std::size_t next_index_ = 0;
  char32_t code_point_ = 0;
  std::string error_;
};

// None gives an empty string, so appending it adds nothing.
std::string_view modifier_string(PartModifier modifier) {
  switch (modifier) {
    case PartModifier::Optional:
      return "?";
    case PartModifier::ZeroOrMore:
      return "*";
    case PartModifier::OneOrMore:
      return "+";
    case PartModifier::None:
      break;
  }
  return "";
}

// One or more of any character except the delimiter, matching as few as possible. For the pathname
// delimiter "/" this is "[^\/]+?", because escape_regexp_string escapes '/'.
std::string segment_wildcard_regexp(const ComponentOptions& options) {
  return concat({"[^", escape_regexp_string(options.delimiter), "]+?"});
}

class PatternParser {
 public:
  PatternParser(std::string_view input, const ComponentOptions& options, const EncodingCallback& encode)
      : input_(input), options_(options), encode_(encode), segment_wildcard_(segment_wildcard_regexp(options)) {}

  // Each pass tries, in order: an optional Char followed by a Name and/or Regexp or '*' (a group),
  // then a lone Char or EscapedChar (fixed text), then a '{...}' group. Anything else must be End,
  // so a stray '}' or a modifier with nothing before it fails as "unexpected character".
  std::expected<std::vector<Part>, std::string> run() {
    auto tokens = tokenize(input_, TokenizePolicy::Strict);
    if (!tokens) return std::unexpected(tokens.error());
    tokens_ = std::move(*tokens);
    while (index_ < tokens_.size()) {
      const Token* char_token = try_consume(TokenType::Char);
      const Token* name_token = try_consume(TokenType::Name);
      const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
      // The Char before a group becomes its prefix only when it equals the options' prefix. With
      // pathname options, "/:id" gives a part with prefix "/", while "a:id" moves "a" into the
      // pending fixed text.
      if (name_token != nullptr || regexp_or_wildcard != nullptr) {
        std::string prefix = char_token != nullptr ? char_token->value : "";
        if (!prefix.empty() && prefix != options_.prefix) {
          pending_fixed_ += prefix;
          prefix.clear();
        }
        // Flushing first keeps the fixed-text part ahead of the group part, in input order.
        if (!flush_pending_fixed()) return failure();
        const Token* modifier = try_consume_modifier();
        if (!add_part(prefix, name_token, regexp_or_wildcard, "", modifier)) return failure();
        continue;
      }
      const Token* fixed = char_token != nullptr ? char_token : try_consume(TokenType::EscapedChar);
      if (fixed != nullptr) {
        pending_fixed_ += fixed->value;
        continue;
      }
      // Inside braces: prefix text, an optional name, an optional regexp (or '*' when there is no
      // name), suffix text, then the required '}'. For example, "{/:id}?" is an optional named
      // part with prefix "/".
      if (try_consume(TokenType::Open) != nullptr) {
        std::string prefix = consume_text();
        const Token* inner_name = try_consume(TokenType::Name);
        const Token* inner_regexp = try_consume_regexp_or_wildcard(inner_name);
        std::string suffix = consume_text();
        if (!consume_required(TokenType::Close, "a '{' group is not closed by '}'")) return failure();
        const Token* modifier = try_consume_modifier();
        if (!add_part(prefix, inner_name, inner_regexp, suffix, modifier)) return failure();
        continue;
      }
      if (!flush_pending_fixed()) return failure();
      if (!consume_required(TokenType::End, "unexpected character")) return failure();
    }
    return std::move(parts_);
  }

 private:
  std::unexpected<std::string> failure() const { return std::unexpected(error_); }

  const Token* try_consume(TokenType type) {
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }
  const Token* try_consume_modifier() {
    const Token* token = try_consume(TokenType::OtherModifier);
    return token != nullptr ? token : try_consume(TokenType::Asterisk);
  }
  // A '*' counts as a wildcard only when no name came before it. After ":id" it is left for
  // try_consume_modifier, so ":id*" means zero or more segments.
  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* token = try_consume(TokenType::Regexp);
    if (name_token == nullptr && token == nullptr) token = try_consume(TokenType::Asterisk);
    return token;
  }
  bool consume_required(TokenType type, const char* message) {
    if (try_consume(type) != nullptr) return true;
    // The offset is the offending token's byte offset, or the input length when no token is left.
    const std::size_t at = index_ < tokens_.size() ? tokens_[index_].index : input_.size();
    error_ = concat({"Invalid pattern '", input_, "': ", message, " (at offset ", std::to_string(at), ")"});
    return false;
  }
  std::string consume_text() {
    std::string result;
    while (true) {
      const Token* token = try_consume(TokenType::Char);
      if (token == nullptr) token = try_consume(TokenType::EscapedChar);
      if (token == nullptr) break;
      result += token->value;
    }
    return result;
  }

  // Keeps the callback's message in error_, so failure() returns it unchanged.
  std::optional<std::string> encode(std::string_view text) {
    auto encoded = encode_(text);
    if (!encoded) {
      error_ = encoded.error();
      return std::nullopt;
    }
    return std::move(*encoded);
  }

  bool flush_pending_fixed() {
    if (pending_fixed_.empty()) return true;
    auto encoded = encode(pending_fixed_);
    if (!encoded) return false;
    pending_fixed_.clear();
    // Text that canonicalises to nothing (tabs and newlines, which URLs drop) leaves no part:
    // an empty part matches what no part matches, but the pattern text written from the
    // parts would put the wildcards on either side of it together ("*" "*?" reads as "**?",
    // which does not compile).
    if (encoded->empty()) return true;
    // Fixed text carries no name, so names stay unique among group parts and duplicate checks
    // never collide with it.
    parts_.push_back(Part{PartType::FixedText, std::move(*encoded), PartModifier::None, "", "", ""});
    return true;
  }

  bool add_part(const std::string& prefix, const Token* name_token, const Token* regexp_or_wildcard,
                const std::string& suffix, const Token* modifier_token) {
    PartModifier modifier = PartModifier::None;
    if (modifier_token != nullptr) {
      // A '*' token maps to ZeroOrMore as well. Any other modifier token reaching here is '+'.
      modifier = modifier_token->value == "?"   ? PartModifier::Optional
                 : modifier_token->value == "*" ? PartModifier::ZeroOrMore
                                                : PartModifier::OneOrMore;
    }
    // A brace group holding only text and no modifier merges into the surrounding fixed text, so
    // "a{b}c" yields one part "abc".
    if (name_token == nullptr && regexp_or_wildcard == nullptr && modifier == PartModifier::None) {
      pending_fixed_ += prefix;
      return true;
    }
    if (!flush_pending_fixed()) return false;
    if (name_token == nullptr && regexp_or_wildcard == nullptr) {
      // A group of fixed text with a modifier: "{abc}?". The suffix is empty here because
      // consume_text took all the text before the '}'.
      if (prefix.empty()) return true;
      auto encoded = encode(prefix);
      if (!encoded) return false;
      // As for text outside a group: what canonicalises to nothing leaves no part ("{}?"
      // would be read back as none).
      if (encoded->empty()) return true;
      parts_.push_back(Part{PartType::FixedText, std::move(*encoded), modifier, "", "", ""});
      return true;
    }
    std::string regexp_value;
    if (regexp_or_wildcard == nullptr) {
      regexp_value = segment_wildcard_;
    } else if (regexp_or_wildcard->type == TokenType::Asterisk) {
      regexp_value = kFullWildcardRegexp;
    } else {
      regexp_value = regexp_or_wildcard->value;
    }
    PartType type = PartType::Regexp;
    // A regexp whose text equals the segment wildcard or kFullWildcardRegexp becomes that wildcard
    // type with an empty value. So "(" plus the wildcard text plus ")" parses the same as
    // ":name"'s default or "*".
    if (regexp_value == segment_wildcard_) {
      type = PartType::SegmentWildcard;
      regexp_value.clear();
    } else if (regexp_value == kFullWildcardRegexp) {
      type = PartType::FullWildcard;
      regexp_value.clear();
    }
    // Every part built from here on gets a non-empty name: either its own, or the next number from
    // "0" upward. generate_pattern_string relies on this when it reads name.front().
    std::string name;
    if (name_token != nullptr) {
      name = name_token->value;
    } else if (regexp_or_wildcard != nullptr) {
      name = std::to_string(next_numeric_name_++);
    }
    // Rejects repeated names, such as ":a/:a". Numbered names cannot collide with written ones,
    // because a name cannot start with a digit.
    if (std::any_of(parts_.begin(), parts_.end(), [&](const Part& p) { return p.name == name; })) {
      error_ = concat({"Invalid pattern '", input_, "': the group name '", name, "' is used twice"});
      return false;
    }
    // Prefix and suffix are canonicalised separately, and either can fail the part.
    auto encoded_prefix = encode(prefix);
    if (!encoded_prefix) return false;
    auto encoded_suffix = encode(suffix);
    if (!encoded_suffix) return false;
    parts_.push_back(Part{type, std::move(regexp_value), modifier, std::move(name), std::move(*encoded_prefix),
                          std::move(*encoded_suffix)});
    return true;
  }

  std::string_view input_;
  const ComponentOptions& options_;
  const EncodingCallback& encode_;
  std::string segment_wildcard_;
  std::vector<Token> tokens_;
  std::vector<Part> parts_;
  std::string pending_fixed_;
  std::size_t index_ = 0;
  std::size_t next_numeric_name_ = 0;
  std::string error_;
};

char32_t first_code_point(std::string_view text) {
  std::size_t pos = 0;
  return unicode::decode_utf8(text, pos);
}

char32_t last_code_point(std::string_view text) {
  std::size_t pos = text.size();
  return unicode::decode_utf8_backward(text, pos);
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::expected<std::vector<Token>, std::string> tokenize(std::string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

ComponentOptions default_component_options() { return ComponentOptions{"", "", false}; }
ComponentOptions hostname_component_options() { return ComponentOptions{".", "", false}; }
ComponentOptions pathname_component_options() { return ComponentOptions{"/", "/", false}; }

std::expected<std::vector<Part>, std::string> parse_pattern_string(std::string_view input,
                                                                   const ComponentOptions& options,
                                                                   const EncodingCallback& encode) {
  return PatternParser(input, options, encode).run();
}

// Each non-fixed part becomes one capture, and groups pairs its name with that capture's number.
// For pathname "/books/:id?" the source is "^\/books(?:\/([^\/]+?))?$", with id as capture 1.
GeneratedRegexp generate_regexp(const std::vector<Part>& parts, const ComponentOptions& options) {
  GeneratedRegexp result;
  std::string& out = result.source;
  std::size_t next_capture = 1;
  out.push_back('^');
  for (const Part& part : parts) {
    if (part.type == PartType::FixedText) {
      if (part.modifier == PartModifier::None) {
        out += escape_regexp_string(part.value);
      } else {
        append(out, {"(?:", escape_regexp_string(part.value), ")", modifier_string(part.modifier)});
      }
      continue;
    }
    result.groups.emplace_back(part.name, next_capture);
    std::string regexp_value = part.value;
    if (part.type == PartType::SegmentWildcard) {
      regexp_value = segment_wildcard_regexp(options);
    } else if (part.type == PartType::FullWildcard) {
      regexp_value = kFullWildcardRegexp;
    }
    // Skips the captures inside a regexp part's own text, so the next part's number points at its
    // own outer group.
    next_capture += 1 + (part.type == PartType::Regexp ? regexp::count_capturing_groups(part.value) : 0);
    const std::string_view modifier = modifier_string(part.modifier);
    // Optional parts and parts with no modifier capture one value. '*' and '+' parts capture the
    // whole repeated run in one group.
    const bool single = part.modifier == PartModifier::None || part.modifier == PartModifier::Optional;
    if (part.prefix.empty() && part.suffix.empty()) {
      if (single) {
        append(out, {"(", regexp_value, ")", modifier});
      } else {
        // With no prefix or suffix, the capture wraps the repetition. For "(\d+)+" the pattern is
        // "((?:\d+)+)", capturing every repetition together.
        append(out, {"((?:", regexp_value, ")", modifier, ")"});
      }
      continue;
    }
    const std::string prefix = escape_regexp_string(part.prefix);
    const std::string suffix = escape_regexp_string(part.suffix);
    if (single) {
      append(out, {"(?:", prefix, "(", regexp_value, ")", suffix, ")", modifier});
      continue;
    }
    // The capture holds the first value followed by each suffix, prefix and value after it. For
    // pathname "/:p+" it captures "a/b" from "/a/b".
    append(out, {"(?:", prefix, "((?:", regexp_value, ")(?:", suffix, prefix, "(?:", regexp_value, "))*)", suffix, ")"});
    // Only zero-or-more makes the whole prefixed group optional; one-or-more keeps at least one
    // value required.
    if (part.modifier == PartModifier::ZeroOrMore) out += "?";
  }
  out += "$";
  return result;
}

// Writes the parts back as pattern text that parses to the same parts. It adds braces or escapes
// wherever plain text would be read differently.
std::string generate_pattern_string(const std::vector<Part>& parts, const ComponentOptions& options) {
  std::string result;
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const Part& part = parts[index];
    const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
    const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
    if (part.type == PartType::FixedText) {
      if (part.modifier == PartModifier::None) {
        result += escape_pattern_string(part.value);
      } else {
        append(result, {"{", escape_pattern_string(part.value), "}", modifier_string(part.modifier)});
      }
      continue;
    }
    // Numbered names, from unnamed groups, are not written out; only names that start with a
    // non-digit are.
    const bool custom_name = !is_ascii_digit(part.name.front());
    // A suffix, or a prefix other than the automatic one, can only be written inside "{...}".
    bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    // A following name character or digit would otherwise be read as part of this group.
    if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard &&
        part.modifier == PartModifier::None && next != nullptr && next->prefix.empty() && next->suffix.empty()) {
      if (next->type == PartType::FixedText) {
        // A name written as ":id" followed by fixed "x" would read back as ":idx", so it becomes
        // "{:id}x". A following unnamed part would write a "(" that would be taken as this name's
        // regexp.
        needs_grouping = !next->value.empty() && is_valid_name_code_point(first_code_point(next->value), false);
      } else {
        needs_grouping = is_ascii_digit(next->name.front());
      }
    }
    // A prefix character at the end of the previous fixed text would otherwise become
    // this group's prefix when the string is parsed again.
    if (!needs_grouping && part.prefix.empty() && previous != nullptr && previous->type == PartType::FixedText &&
        !previous->value.empty() && !options.prefix.empty() &&
        last_code_point(previous->value) == first_code_point(options.prefix)) {
      // For example, fixed "a/" followed by an unprefixed ":id" on pathname: "a/:id" would read
      // back with "/" as the prefix, so "a/{:id}" is written.
      needs_grouping = true;
    }
    if (needs_grouping) result += "{";
    result += escape_pattern_string(part.prefix);
    if (custom_name) append(result, {":", part.name});
    if (part.type == PartType::Regexp) {
      append(result, {"(", part.value, ")"});
    } else if (part.type == PartType::SegmentWildcard && !custom_name) {
      append(result, {"(", segment_wildcard_regexp(options), ")"});
    } else if (part.type == PartType::FullWildcard) {
      // A bare "*" right after an unbraced, unmodified group would be read as that group's
      // modifier, so the regexp form is written in that case.
      if (!custom_name && (previous == nullptr || previous->type == PartType::FixedText ||
                           previous->modifier != PartModifier::None || needs_grouping || !part.prefix.empty())) {
        result += "*";
      } else {
        append(result, {"(", kFullWildcardRegexp, ")"});
      }
    }
    // escape_pattern_string leaves name characters alone. A suffix starting with one would
    // otherwise extend the name: "{:id\x}" rather than "{:idx}".
    if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty() &&
        is_valid_name_code_point(first_code_point(part.suffix), false)) {
      result += "\\";
    }
    result += escape_pattern_string(part.suffix);
    if (needs_grouping) result += "}";
    result += modifier_string(part.modifier);
  }
  return result;
}

// Works byte by byte. Bytes of multi-byte UTF-8 sequences are at least 0x80, never match a syntax
// character, and pass through unchanged.
std::string escape_pattern_string(std::string_view input) {
  std::string result;
  result.reserve(input.size());
  for (char c : input) {
    if (c == '+' || c == '*' || c == '?' || c == ':' || c == '{' || c == '}' || c == '(' || c == ')' || c == '\\') {
      result += '\\';
    }
    result += c;
  }
  return result;
}

// Escapes ECMAScript syntax characters, plus '/', so fixed text matches itself. For example, "a.b"
// becomes "a\.b".
std::string escape_regexp_string(std::string_view input) {
  std::string result;
  result.reserve(input.size());
  for (char c : input) {
    if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) result += '\\';
    result += c;
  }
  return result;
}

// '$' is accepted at any position. A name starts with '_' or an ID_Start code point and continues
// with ID_Continue code points, ZWNJ or ZWJ, which rules out a leading digit.
bool is_valid_name_code_point(char32_t code_point, bool first) {
  if (code_point == '$') return true;
  if (first) return code_point == '_' || unicode::is_id_start(code_point);
  return code_point == 0x200C || code_point == 0x200D || unicode::is_id_continue(code_point);
}

}  // namespace tarvelo::urlpattern
