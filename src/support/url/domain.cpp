#include "support/url/domain.h"

#include <idn2.h>

#include <memory>
#include <optional>
#include <string>

#include "support/url/percent_encoding.h"
#include "support/url/url.h"

namespace tarvelo::url {
namespace detail {
namespace {

struct Idn2Free {
  void operator()(char* text) const { idn2_free(text); }
};

// Length of the label separator at domain[index] (".", and the ideographic, fullwidth
// and halfwidth ideographic full stops, which UTS #46 maps to "."), or 0.
std::size_t separator_length(std::string_view domain, std::size_t index) {
  if (domain[index] == '.') return 1;
  std::string_view rest = domain.substr(index);
  for (std::string_view stop : {"\xE3\x80\x82", "\xEF\xBC\x8E", "\xEF\xBD\xA1"}) {
    if (rest.starts_with(stop)) return stop.size();
  }
  return 0;
}

bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' && label[2] == '-' &&
         label[3] == '-';
}

// Decodes the UTF-8 sequence at text[index] (known to be valid) and advances index.
char32_t next_code_point(std::string_view text, std::size_t& index) {
  auto byte = [&](std::size_t at) { return static_cast<char32_t>(static_cast<unsigned char>(text[at])); };
  char32_t lead = byte(index);
  std::size_t length = read_utf8_sequence(text, index).length;
  char32_t code_point = length == 1 ? lead : length == 2 ? lead & 0x1f : length == 3 ? lead & 0x0f : lead & 0x07;
  for (std::size_t k = 1; k < length; ++k) code_point = (code_point << 6) | (byte(index + k) & 0x3f);
  index += length;
  return code_point;
}

// The ranges that hold the right-to-left scripts (bidi classes R, AL and AN). A few code
// points in them are not right-to-left, which only makes the check more cautious.
bool is_right_to_left_block(char32_t c) {
  return (c >= 0x0590 && c <= 0x08ff) || (c >= 0xfb1d && c <= 0xfdff) || (c >= 0xfe70 && c <= 0xfeff) ||
         (c >= 0x10800 && c <= 0x10fff) || (c >= 0x1e800 && c <= 0x1efff);
}

// The characters that transitional and non-transitional processing treat differently:
// sharp s (and capital sharp s, which maps to it), final sigma, ZWNJ and ZWJ.
bool is_deviation(char32_t c) { return c == 0xdf || c == 0x1e9e || c == 0x3c2 || c == 0x200c || c == 0x200d; }

// UTS #46 ToASCII of one label through libidn2 with non-transitional processing, which
// includes the CheckBidi and CheckJoiners rules.
std::optional<std::string> label_to_ascii(std::string_view label, bool be_strict, bool domain_has_right_to_left) {
  std::string input;
  input.reserve(label.size());
  bool has_deviation = false;
  for (std::size_t i = 0; i < label.size();) {
    std::size_t start = i;
    char32_t c = next_code_point(label, i);
    if (is_deviation(c)) has_deviation = true;
    if (c == 0x1e9e) {
      // libidn2's mapping table predates Unicode 15.1, since which capital sharp s maps to
      // "ß" instead of "ss".
      input += "\xC3\x9F";
    } else if (c < 0x80) {
      input += ascii_lower(static_cast<char>(c));
    } else {
      input.append(label, start, i - start);
    }
  }
  struct Conversion {
    int status = IDN2_OK;
    std::string ascii;
  };
  auto convert = [&](int processing) {
    char* raw_output = nullptr;
    int status = idn2_to_ascii_8z(input.c_str(), &raw_output, processing | (be_strict ? IDN2_USE_STD3_ASCII_RULES : 0));
    std::unique_ptr<char, Idn2Free> output(raw_output);
    return Conversion{status, status == IDN2_OK && output ? std::string(output.get()) : std::string()};
  };
  Conversion conversion = convert(IDN2_NONTRANSITIONAL);
  // libidn2 also applies IDNA2008's list of disallowed code points, which is stricter than
  // UTS #46 (symbols and emoji, for example). Transitional processing skips that list and
  // validates against the UTS #46 table alone; it maps like non-transitional processing
  // when there are no deviation characters, but it skips the bidi rule, so it serves
  // only when no label is right-to-left.
  if (conversion.status == IDN2_DISALLOWED && !has_deviation && !domain_has_right_to_left) {
    conversion = convert(IDN2_TRANSITIONAL);
  }
  if (conversion.status != IDN2_OK) return std::nullopt;
  return std::move(conversion.ascii);
}

bool is_ldh(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// UseSTD3ASCIIRules and VerifyDnsLength on an ASCII result: 1 to 253 octets without the
// root label, each label 1 to 63 letters, digits and hyphens.
bool passes_strict_checks(std::string_view domain) {
  if (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);
  if (domain.empty() || domain.size() > 253) return false;
  std::size_t label_length = 0;
  for (char c : domain) {
    if (c == '.') {
      if (label_length == 0) return false;
      label_length = 0;
      continue;
    }
    if (!is_ldh(c) || ++label_length > 63) return false;
  }
  return label_length != 0;
}

}  // namespace
}  // namespace detail

std::optional<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
  using namespace detail;
  std::string result;
  result.reserve(domain.size());
  if (is_ascii(domain)) {
    // UTS #46 leaves an all-ASCII domain as it is apart from lowercasing; even labels
    // with the ACE prefix are not checked then.
    for (char c : domain) result += ascii_lower(c);
  } else {
    // Invalid UTF-8 would decode to U+FFFD, which UTS #46 disallows.
    bool has_right_to_left = false;
    for (std::size_t i = 0; i < domain.size();) {
      if (!read_utf8_sequence(domain, i).valid) return std::nullopt;
      if (is_right_to_left_block(next_code_point(domain, i))) has_right_to_left = true;
    }
    std::size_t label_start = 0;
    for (std::size_t i = 0; i <= domain.size();) {
      std::size_t separator = i < domain.size() ? separator_length(domain, i) : 0;
      if (i < domain.size() && separator == 0) {
        ++i;
        continue;
      }
      std::string_view label = domain.substr(label_start, i - label_start);
      // ASCII labels go around libidn2: it applies IDNA2008's hyphen and length rules,
      // which the URL Standard turns off (CheckHyphens and VerifyDnsLength are false).
      if (is_ascii(label) && !starts_with_ace_prefix(label)) {
        for (char c : label) result += ascii_lower(c);
      } else {
        auto ascii = label_to_ascii(label, be_strict, has_right_to_left);
        if (!ascii) return std::nullopt;
        result += *ascii;
      }
      if (i == domain.size()) break;
      result += '.';
      i += separator;
      label_start = i;
    }
  }
  if (be_strict && !passes_strict_checks(result)) return std::nullopt;
  if (!is_valid_domain_result(result)) return std::nullopt;
  return result;
}

}  // namespace tarvelo::url
