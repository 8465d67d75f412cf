#pragma once
// Code-point helpers shared by the pattern matchers: UTF-8 decoding and encoding, the
// identifier properties that name patterns and regular-expression group names follow, and
// simple case folding for case-insensitive matching. Pure functions; any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvelo::unicode {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the code point that starts at `pos` and moves `pos` past it. A byte that does
// not start a well-formed sequence decodes as U+FFFD and advances by one byte, so any
// input can be walked. `pos` must be below `text.size()`.
char32_t decode_utf8(std::string_view text, std::size_t& pos);

// Decodes the code point that ends just before `pos` and moves `pos` to its first byte;
// the mirror image of decode_utf8 for well-formed text. `pos` must be above zero.
char32_t decode_utf8_backward(std::string_view text, std::size_t& pos);

void append_utf8(std::string& out, char32_t code_point);

// The Unicode version of the tables below, such as "15.0.0".
std::string_view unicode_version();

// Unicode ID_Start and ID_Continue (which leave out Pattern_Syntax and Pattern_White_Space).
bool is_id_start(char32_t code_point);
bool is_id_continue(char32_t code_point);

// The simple (single code point) case folding of the Unicode Character Database; the
// identity for code points without one.
char32_t simple_case_fold(char32_t code_point);

// Calls visit(from, to) for every code point `from` whose simple folding is `to` != from.
template <typename Visitor>
void for_each_case_fold(Visitor&& visit);

namespace detail {
struct CodePointRange {
  char32_t first;
  char32_t last;
};
struct CaseFoldPair {
  char32_t from;
  char32_t to;
};
extern const char kUnicodeVersion[];
extern const CodePointRange kIdStartRanges[];
extern const std::size_t kIdStartRangeCount;
extern const CodePointRange kIdContinueRanges[];
extern const std::size_t kIdContinueRangeCount;
extern const CaseFoldPair kSimpleCaseFolds[];
extern const std::size_t kSimpleCaseFoldCount;
}  // namespace detail

template <typename Visitor>
void for_each_case_fold(Visitor&& visit) {
  for (std::size_t i = 0; i < detail::kSimpleCaseFoldCount; ++i) {
    visit(detail::kSimpleCaseFolds[i].from, detail::kSimpleCaseFolds[i].to);
  }
}

}  // namespace tarvelo::unicode
