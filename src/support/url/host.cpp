/*
 * Parses a URL's host text and appends its serialised form. Bracketed text goes through parse_ipv6
 * and append_ipv6. Hosts of non-special URLs are checked and percent-encoded as opaque. Special
 * hosts go to append_domain, which lowercases the text or runs domain to ASCII on it, then turns a
 * host ending in a number into a dotted IPv4 address or rejects it. Each path appends only after
 * its checks pass, or truncates `out` back to its starting size.
 */
#include "support/url/host.h"

#include <array>
#include <cstdint>

#include "support/url/domain.h"
#include "support/url/percent_encoding.h"

namespace tarvelo::url::detail {
namespace {

using Ipv6Address = std::array<std::uint16_t, 8>;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

int digit_value(char c, int radix) {
  int value = -1;
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  }
  // For radix 8, both '8' and 'a' give -1.
  return value < radix ? value : -1;
}

// Numbers this large already make any IPv4 address invalid; capping keeps the arithmetic
// in range for inputs of any length.
constexpr std::uint64_t kIpv4NumberCap = std::uint64_t{1} << 33;

// "0x" selects hex and any other leading zero selects octal, so "010" is 8. A bare "0x" leaves no
// digits and yields 0.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : input) {
    int digit = digit_value(c, radix);
    if (digit < 0) return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    // The clamped value stays above every limit parse_ipv4 tests, so a huge number still fails.
    if (value > kIpv4NumberCap) value = kIpv4NumberCap;
  }
  return value;
}

// Whether the last label (ignoring one trailing dot) is a number, which makes the host an
// IPv4 address or nothing.
bool ends_in_a_number(std::string_view domain) {
  if (!domain.empty() && domain.back() == '.') {
    if (domain.size() == 1) return false;
    domain.remove_suffix(1);
  }
  std::size_t dot = domain.rfind('.');
  std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (last.empty()) return false;
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && is_ascii_digit(c);
  // An all-digit label such as "09" counts even though it fails to parse, so the host fails
  // instead of becoming a domain.
  return all_digits || parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  if (!input.empty() && input.back() == '.' && input.size() > 1) input.remove_suffix(1);
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = input.find('.', start);
    std::string_view part = input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // A fifth part fails before it is parsed.
    if (count == numbers.size()) return std::nullopt;
    auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const std::uint64_t last = numbers[count - 1];
  // With count parts, the last must stay below 2^(8*(5-count)): 256 for four parts, 2^32 for one.
  if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
  std::uint64_t address = last;
  // "192.168.1" gives 192<<24 plus 168<<16 plus 1, which serialises as 192.168.0.1.
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

void append_ipv4(std::string& out, std::uint32_t address) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xff);
    if (shift != 0) out += '.';
  }
}

std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
  Ipv6Address address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  auto at = [&](std::size_t i) -> int { return i < input.size() ? static_cast<unsigned char>(input[i]) : -1; };

  // A leading colon is legal only as "::". The parser skips piece 0 and records compression at
  // index 1.
  if (at(pointer) == ':') {
    if (at(pointer + 1) != ':') return std::nullopt;
    pointer += 2;
    ++piece_index;
    compress = piece_index;
  }
  while (at(pointer) != -1) {
    if (piece_index == 8) return std::nullopt;
    if (at(pointer) == ':') {
      if (compress) return std::nullopt;
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && at(pointer) != -1 && digit_value(static_cast<char>(at(pointer)), 16) >= 0) {
      value = value * 16 + static_cast<unsigned>(digit_value(static_cast<char>(at(pointer)), 16));
      ++pointer;
      ++length;
    }
    // A dot after hex digits means they began an embedded IPv4 address. The pointer backs up to
    // re-read them as decimal, and the address needs two free pieces.
    if (at(pointer) == '.') {
      if (length == 0) return std::nullopt;
      pointer -= length;
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(pointer) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(pointer) == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        if (at(pointer) == -1 || !is_ascii_digit(static_cast<char>(at(pointer)))) return std::nullopt;
        while (at(pointer) != -1 && is_ascii_digit(static_cast<char>(at(pointer)))) {
          int number = at(pointer) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++pointer;
        }
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(pointer) == ':') {
      ++pointer;
      if (at(pointer) == -1) return std::nullopt;
    } else if (at(pointer) != -1) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    // Pieces written after the "::" move to the end of the array. For "1::2", compress is 1 and
    // piece_index is 2, so the 2 moves from index 1 to index 7.
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

void append_ipv6(std::string& out, const Ipv6Address& address) {
  // The first longest run of two or more zero pieces is written as "::".
  std::optional<std::size_t> compress;
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > best_length) {
      best_length = end - i;
      compress = i;
    }
    i = end;
  }
  constexpr char kHexLower[] = "0123456789abcdef";
  for (std::size_t i = 0; i < 8; ++i) {
    if (compress && i == *compress) {
      // The previous piece already wrote its colon, so [1,0,0,0,0,0,0,0] serialises as "1::".
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    std::uint16_t piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      unsigned nibble = (piece >> shift) & 0xf;
      // A zero piece still prints "0".
      if (nibble != 0 || started || shift == 0) {
        out += kHexLower[nibble];
        started = true;
      }
    }
    if (i != 7) out += ':';
  }
}

std::optional<HostType> append_opaque_host(std::string& out, std::string_view input) {
  for (char c : input) {
    // '%' is not forbidden here, so existing escapes pass through unchanged. Empty input gives
    // HostType::Empty.
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  append_encoded(out, input, EncodeSet::C0Control);
  return input.empty() ? HostType::Empty : HostType::Opaque;
}

std::optional<HostType> append_domain(std::string& out, std::string_view input) {
  const std::size_t start = out.size();
  // Domain to ASCII of an ASCII domain without escapes lowercases it; doing it in place
  // keeps the common case free of allocations.
  out.append(input);
  bool plain_ascii = true;
  for (std::size_t i = start; i < out.size() && plain_ascii; ++i) {
    char& c = out[i];
    // At the first '%' or non-ASCII byte, the lowered copy is dropped. The original input is then
    // percent-decoded and run through non-strict domain to ASCII.
    plain_ascii = c != '%' && static_cast<unsigned char>(c) < 0x80;
    c = ascii_lower(c);
  }
  if (plain_ascii) {
    if (!is_valid_domain_result(std::string_view(out).substr(start))) {
      out.resize(start);
      return std::nullopt;
    }
  } else {
    out.resize(start);
    auto ascii = domain_to_ascii(percent_decode(input), false);
    if (!ascii) return std::nullopt;
    out += *ascii;
  }
  std::string_view domain = std::string_view(out).substr(start);
  if (ends_in_a_number(domain)) {
    auto address = parse_ipv4(domain);
    out.resize(start);
    if (!address) return std::nullopt;
    append_ipv4(out, *address);
    return HostType::Ipv4;
  }
  return HostType::Domain;
}

}  // namespace

std::optional<HostType> append_host(std::string& out, std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    // A lone "[" or a missing closing bracket fails.
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    out += '[';
    append_ipv6(out, *address);
    out += ']';
    return HostType::Ipv6;
  }
  if (!special) return append_opaque_host(out, input);
  return append_domain(out, input);
}

}  // namespace tarvelo::url::detail
