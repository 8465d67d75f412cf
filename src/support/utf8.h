#pragma once
// UTF-8 helpers. Any thread.

#include <optional>
#include <string>
#include <string_view>

namespace tarvelo::utf8 {

// Decodes the code point at `i` and advances `i`; nothing for a malformed, overlong or
// surrogate sequence (then `i` is unchanged).
std::optional<char32_t> decode(std::string_view text, std::size_t& i);

bool is_valid(std::string_view text);

// The text with each malformed sequence replaced by U+FFFD.
std::string to_valid(std::string_view text);

}  // namespace tarvelo::utf8
