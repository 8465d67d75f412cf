// The glob matcher. Input: a pattern, a NUL byte, a text. Properties beyond not crashing:
// a case-sensitive match is also a case-insensitive one (negated classes aside); a match that keeps separators
// literal is also one without that rule; every text matches itself written with its
// metacharacters in brackets, and "*" before that matches it after any other text.

#include <string>

#include "fuzz_support.h"
#include "support/patterns/glob.h"
#include "support/utf8.h"

using tarvelo::glob::MatchOptions;
using tarvelo::glob::Pattern;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = tarvelo::fuzz::as_text(data, size);
  std::string_view pattern_text = tarvelo::fuzz::take_until(input, '\0');
  std::string_view text = input;

  auto pattern = Pattern::compile(pattern_text);
  if (pattern) {
    bool sensitive = pattern->matches(text);
    // Without negated classes ("[!é]" takes "É" but not under case folding), ignoring
    // case only adds matches.
    if (pattern_text.find("[!") == std::string_view::npos && pattern_text.find("[^") == std::string_view::npos) {
      bool insensitive = pattern->matches(text, MatchOptions{.case_sensitive = false});
      if (sensitive) FUZZ_CHECK(insensitive);
    }
    bool literal_separator = pattern->matches(text, MatchOptions{.require_literal_separator = true});
    if (literal_separator) FUZZ_CHECK(sensitive);
    bool literal_dot = pattern->matches(text, MatchOptions{.require_literal_leading_dot = true});
    if (literal_dot) FUZZ_CHECK(sensitive);
  } else {
    FUZZ_CHECK(pattern.error().starts_with("Pattern syntax error near position "));
  }

  if (!tarvelo::utf8::is_valid(text)) return 0;
  auto itself = Pattern::compile(tarvelo::glob::literal(text));
  FUZZ_CHECK(itself.has_value());
  FUZZ_CHECK(itself->matches(text));
  auto with_prefix = Pattern::compile("*" + tarvelo::glob::literal(text));
  FUZZ_CHECK(with_prefix.has_value());
  if (tarvelo::utf8::is_valid(pattern_text)) {
    FUZZ_CHECK(with_prefix->matches(std::string(pattern_text) + std::string(text)));
  }
  return 0;
}
