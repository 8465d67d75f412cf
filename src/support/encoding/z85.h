#pragma once
// Z85, the printable base-85 encoding of ZeroMQ RFC 32: every four bytes become five
// characters from an alphabet without quotes or backslash, so the result can go into
// source text and string literals as it is. Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelo::z85 {

// Nothing when the length is not a multiple of four.
std::optional<std::string> encode(std::span<const std::uint8_t> data);

// Nothing when the length is not a multiple of five, a character is outside the alphabet,
// or a group of five exceeds four bytes' worth.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace tarvelo::z85
