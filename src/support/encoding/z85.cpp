/*
 * Converts between bytes and base-85 text: each group of four bytes is read as a big-endian 32-bit
 * number and written as five base-85 digits, most significant first.
 */
#include "support/encoding/z85.h"

#include <array>

namespace tarvelo::z85 {
namespace {

constexpr std::string_view kAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
static_assert(kAlphabet.size() == 85);

// Maps each ASCII code in the alphabet to its digit value, which is its index in the alphabet.
// Every other code maps to -1, so decode can refuse it.
constexpr std::array<std::int8_t, 128> make_decoder() {
  std::array<std::int8_t, 128> table{};
  for (auto& entry : table) entry = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  }
  return table;
}
constexpr std::array<std::int8_t, 128> kDecoder = make_decoder();

}  // namespace

std::optional<std::string> encode(std::span<const std::uint8_t> data) {
  if (data.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.resize(data.size() / 4 * 5);
  std::size_t o = 0;
  for (std::size_t i = 0; i < data.size(); i += 4) {
    std::uint32_t value = (std::uint32_t{data[i]} << 24) | (std::uint32_t{data[i + 1]} << 16) |
                          (std::uint32_t{data[i + 2]} << 8) | std::uint32_t{data[i + 3]};
    // Digits fill from the last position backwards; for example, the value 85 gives the digits
    // 0,0,0,1,0.
    for (int k = 4; k >= 0; --k) {
      out[o + static_cast<std::size_t>(k)] = kAlphabet[value % 85];
      value /= 85;
    }
    o += 5;
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text) {
  if (text.size() % 5 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 5 * 4);
  for (std::size_t i = 0; i < text.size(); i += 5) {
    // The sum needs 64 bits because five digits reach 85^5 - 1 = 4437053124. That is above the
    // 4294967295 that four bytes can hold, and the check below refuses such groups.
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < 5; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if (c >= 128 || kDecoder[c] < 0) return std::nullopt;
      value = value * 85 + static_cast<std::uint64_t>(kDecoder[c]);
    }
    if (value > 0xFFFFFFFFu) return std::nullopt;
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
  return out;
}

}  // namespace tarvelo::z85
