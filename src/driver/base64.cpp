/*
 * Encodes bytes to padded standard base64 and decodes it back. Decoding rejects text whose length
 * is not a multiple of four or that holds characters outside the alphabet.
 */
#include "driver/base64.h"

namespace tarvelo::driver {
namespace {
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  // Four characters are reserved for each started group of three bytes, so 5 bytes reserve 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t chunk = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) chunk |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) chunk |= static_cast<std::uint8_t>(bytes[i + 2]);
    out += kAlphabet[(chunk >> 18) & 63];
    out += kAlphabet[(chunk >> 12) & 63];
    // A short final group is padded: one leftover byte yields two characters and "==", two
    // leftover bytes yield three characters and "=".
    out += i + 1 < bytes.size() ? kAlphabet[(chunk >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[chunk & 63] : '=';
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::uint32_t chunk = 0;
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + k];
      std::uint32_t value = 0;
      // '=' is accepted only in the last group, at positions 2 and 3. Once it appears, every later
      // character must also be '='. Padded positions contribute zero bits.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        ++padding;
      } else {
        if (padding) return std::nullopt;
        auto pos = kAlphabet.find(c);
        if (pos == std::string_view::npos) return std::nullopt;
        value = static_cast<std::uint32_t>(pos);
      }
      chunk = (chunk << 6) | value;
    }
    // Each '=' drops one trailing output byte.
    out += static_cast<char>((chunk >> 16) & 0xFF);
    if (padding < 2) out += static_cast<char>((chunk >> 8) & 0xFF);
    if (padding < 1) out += static_cast<char>(chunk & 0xFF);
  }
  return out;
}

}  // namespace tarvelo::driver
