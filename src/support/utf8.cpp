/*
 * Decodes, checks and repairs UTF-8. `decode` reads one code point and rejects truncated,
 * overlong, surrogate and out-of-range sequences. `is_valid` and `to_valid` are both built on it.
 */
#include "support/utf8.h"

namespace tarvelo::utf8 {

std::optional<char32_t> decode(std::string_view text, std::size_t& i) {
  if (i >= text.size()) return std::nullopt;
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  // The lead byte's high bits give the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and
  // 11110xxx is 4. A continuation byte or 0xF8 and above gives 0 and fails.
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > text.size()) return std::nullopt;
  // Keeps the lead byte's payload bits: 0x1F for length 2, 0x0F for 3 and 0x07 for 4.
  char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  // Rejects overlong forms: C0 80 decodes to 0, which is below 0x80.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  i += length;
  return cp;
}

bool is_valid(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
    } else if (!decode(text, i)) {
      return false;
    }
  }
  return true;
}

std::string to_valid(std::string_view text) {
  if (is_valid(text)) return std::string(text);
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t start = i;
    if (decode(text, i)) {
      out.append(text.substr(start, i - start));
    } else {
      out += "\xEF\xBF\xBD";
      // Skip the lead byte and any continuation bytes that belonged to it.
      ++i;
      while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80 && i - start < 4) ++i;
    }
  }
  return out;
}

}  // namespace tarvelo::utf8
