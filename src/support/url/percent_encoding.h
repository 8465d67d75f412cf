#pragma once
// Percent-encoding with the URL encode sets, and the UTF-8 handling it needs. Internal to
// the URL parser. Any thread; stateless.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvelo::url::detail {

// The percent-encode sets of the URL Standard. Every non-ASCII byte is in every set.
enum class EncodeSet : unsigned char {
  C0Control,
  Fragment,
  Query,
  SpecialQuery,
  Path,
  Userinfo,
  Component,
};

// The sets' definitions, from which the lookup table below is computed.
constexpr bool belongs_to_encode_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7e) return true;
  const char byte = static_cast<char>(c);
  auto one_of = [byte](std::string_view bytes) { return bytes.find(byte) != std::string_view::npos; };
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return one_of(" \"<>`");
    case EncodeSet::Query:
      return one_of(" \"#<>");
    case EncodeSet::SpecialQuery:
      return one_of(" \"#<>'");
    case EncodeSet::Path:
      return one_of(" \"#<>?^`{}");
    case EncodeSet::Userinfo:
      return belongs_to_encode_set(c, EncodeSet::Path) || one_of("/:;=@[\\]^|");
    case EncodeSet::Component:
      return belongs_to_encode_set(c, EncodeSet::Userinfo) || one_of("$%&+,");
  }
  return true;
}

// Bit n of entry c is set when byte c belongs to the set whose enumerator has value n.
inline constexpr std::array<std::uint8_t, 256> kEncodeSetTable = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned c = 0; c < 256; ++c) {
    for (int set = 0; set <= static_cast<int>(EncodeSet::Component); ++set) {
      if (belongs_to_encode_set(static_cast<unsigned char>(c), static_cast<EncodeSet>(set))) {
        table[c] = static_cast<std::uint8_t>(table[c] | (1u << set));
      }
    }
  }
  return table;
}();

// True when byte `c` must be percent-encoded in `set` (every non-ASCII byte must).
inline bool in_encode_set(unsigned char c, EncodeSet set) {
  return (kEncodeSetTable[c] >> static_cast<int>(set)) & 1u;
}

// Appends the code point that starts at input[index] to `out`, percent-encoded as `set`
// asks, and returns the index just past it. Invalid UTF-8 becomes U+FFFD ("%EF%BF%BD"),
// one per maximal invalid subsequence, as the WHATWG UTF-8 decoder does.
std::size_t append_encoded_code_point(std::string& out, std::string_view input, std::size_t index,
                                      EncodeSet set);

// Appends all of `input`, percent-encoded as `set` asks.
void append_encoded(std::string& out, std::string_view input, EncodeSet set);

// Index just past the run of bytes from `index` on that `set` leaves as they are and that
// `ends_run` does not pick out.
template <typename EndsRun>
std::size_t end_of_plain_run(std::string_view input, std::size_t index, EncodeSet set, EndsRun ends_run) {
  while (index < input.size() && !in_encode_set(static_cast<unsigned char>(input[index]), set) &&
         !ends_run(input[index])) {
    ++index;
  }
  return index;
}

// The UTF-8 sequence at input[index]: its length when it is valid; otherwise the length
// of the maximal subpart that a UTF-8 decoder replaces with one U+FFFD.
struct Utf8Sequence {
  std::size_t length = 0;
  bool valid = false;
};
Utf8Sequence read_utf8_sequence(std::string_view input, std::size_t index);

bool is_ascii(std::string_view text);

inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

}  // namespace tarvelo::url::detail
