/*
 * Implements the code-point helpers on top of generated tables: UTF-8 decoding forward and
 * backward, UTF-8 encoding, identifier properties and simple case folding. Decoding never fails;
 * any malformed byte becomes U+FFFD and moves the position by exactly one byte, so a caller can
 * always make progress. ASCII is answered inline before any table is searched. The range and fold
 * tables are binary-searched, so they must be sorted ascending by their first field, and ranges
 * must not overlap.
 */
#include <algorithm>
#include <iterator>

#include "support/patterns/unicode_tables.h"

namespace tarvelo::unicode {
namespace {

// Finds the last range whose first value is at or below the code point. For example, with ranges
// [0x100,0x17F] and [0x200,0x24F] and the code point 0x180, upper_bound lands on the second range
// and the step back gives the first; 0x180 is above 0x17F, so the result is false.
bool in_ranges(char32_t code_point, const detail::CodePointRange* ranges, std::size_t count) {
  const auto* end = ranges + count;
  const auto* it = std::upper_bound(ranges, end, code_point,
                                    [](char32_t value, const detail::CodePointRange& range) {
                                      return value < range.first;
                                    });
  // A code point below the start of the first range lies in none of them.
  if (it == ranges) return false;
  --it;
  return code_point <= it->last;
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

char32_t decode_utf8(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    ++pos;
    return kReplacementCharacter;
  }
  // A sequence that the end of the text cuts short counts as a lone bad lead byte.
  if (pos + length > text.size()) {
    ++pos;
    return kReplacementCharacter;
  }
  // Each continuation byte adds six bits. For E2 82 AC the value starts at 0x2, becomes 0x82 after
  // the second byte and 0x20AC after the third.
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    if (!is_continuation(byte)) {
      ++pos;
      return kReplacementCharacter;
    }
    value = (value << 6) | (byte & 0x3F);
  }
  // Overlong forms, surrogates and values past the last code point are not characters.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++pos;
    return kReplacementCharacter;
  }
  pos += length;
  return value;
}

char32_t decode_utf8_backward(std::string_view text, std::size_t& pos) {
  // Step back over at most three continuation bytes to a lead byte, then check that the
  // lead byte's sequence ends exactly at `pos`; anything else is a lone byte.
  std::size_t start = pos - 1;
  std::size_t steps = 0;
  // The start > 0 test stops at the first byte of the text. Three steps are enough to reach the
  // lead byte of the longest, four-byte sequence.
  while (start > 0 && steps < 3 && is_continuation(static_cast<unsigned char>(text[start]))) {
    --start;
    ++steps;
  }
  std::size_t probe = start;
  const char32_t value = decode_utf8(text, probe);
  // Accepts the sequence only if it ends exactly at pos. A malformed sequence found by stepping
  // back decodes as U+FFFD and advances one byte, so probe falls short and the fallback below
  // runs.
  if (probe == pos) {
    pos = start;
    return value;
  }
  // The fallback consumes one byte: an ASCII byte comes back as itself and any other byte as
  // U+FFFD.
  --pos;
  const auto byte = static_cast<unsigned char>(text[pos]);
  return byte < 0x80 ? byte : kReplacementCharacter;
}

// Picks the sequence length from the size of the code point; for example, U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

std::string_view unicode_version() { return detail::kUnicodeVersion; }

// ASCII is answered inline: only letters count as ID_Start there, so '$', '_' and digits do not.
bool is_id_start(char32_t code_point) {
  if (code_point < 0x80) {
    return (code_point >= 'a' && code_point <= 'z') || (code_point >= 'A' && code_point <= 'Z');
  }
  return in_ranges(code_point, detail::kIdStartRanges, detail::kIdStartRangeCount);
}

bool is_id_continue(char32_t code_point) {
  if (code_point < 0x80) {
    return (code_point >= 'a' && code_point <= 'z') || (code_point >= 'A' && code_point <= 'Z') ||
           (code_point >= '0' && code_point <= '9') || code_point == '_';
  }
  return in_ranges(code_point, detail::kIdContinueRanges, detail::kIdContinueRangeCount);
}

// ASCII folds A to Z to lower case by adding 0x20. Other code points are looked up in the fold
// table sorted by from, and only an exact hit returns its to value.
char32_t simple_case_fold(char32_t code_point) {
  if (code_point < 0x80) {
    return (code_point >= 'A' && code_point <= 'Z') ? code_point + 0x20 : code_point;
  }
  const auto* begin = detail::kSimpleCaseFolds;
  const auto* end = begin + detail::kSimpleCaseFoldCount;
  const auto* it = std::lower_bound(begin, end, code_point,
                                    [](const detail::CaseFoldPair& pair, char32_t value) {
                                      return pair.from < value;
                                    });
  return (it != end && it->from == code_point) ? it->to : code_point;
}

}  // namespace tarvelo::unicode
