#pragma once
// Code point classes of hosts and the checks that domain to ASCII makes on its result.
// Internal to the URL parser. Any thread; stateless.

#include <array>
#include <string_view>

namespace tarvelo::url::detail {

constexpr bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

inline constexpr auto kForbiddenDomainCodePoints = [] {
  std::array<bool, 256> table{};
  for (unsigned c = 0; c < 256; ++c) {
    table[c] = c <= 0x1f || c == '%' || c == 0x7f || is_forbidden_host_code_point(static_cast<unsigned char>(c));
  }
  return table;
}();

inline bool is_forbidden_domain_code_point(unsigned char c) { return kForbiddenDomainCodePoints[c]; }

// Not empty and free of forbidden domain code points.
inline bool is_valid_domain_result(std::string_view domain) {
  if (domain.empty()) return false;
  for (char c : domain) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace tarvelo::url::detail
