/*
 * Percent-encodes text for URL components. ASCII bytes stay as they are or become %XX according to
 * the encode set; every valid non-ASCII code point is written as %XX of each UTF-8 byte; malformed
 * UTF-8 becomes the encoded U+FFFD. read_utf8_sequence measures and checks one sequence, and
 * append_encoded_code_point uses it to handle one code point. append_encoded alternates plain runs
 * with single encoded code points. percent_decode turns %XX escapes back into bytes.
 */
#include "support/url/percent_encoding.h"

#include "support/url/url.h"

namespace tarvelo::url {
namespace detail {
namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";

// High nibble first, then low, in uppercase hex: byte 0x2F becomes "%2F".
void append_byte_encoded(std::string& out, unsigned char byte) {
  out += '%';
  out += kHexUpper[byte >> 4];
  out += kHexUpper[byte & 0xf];
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Utf8Sequence read_utf8_sequence(std::string_view input, std::size_t index) {
  const auto lead = static_cast<unsigned char>(input[index]);
  if (lead < 0x80) return {1, true};
  std::size_t continuation_bytes = 0;
  // Bounds of the first continuation byte, which rule out over-long forms, surrogates and
  // code points beyond U+10FFFF.
  unsigned char lower = 0x80, upper = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    continuation_bytes = 1;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    continuation_bytes = 2;
    if (lead == 0xe0) lower = 0xa0;
    if (lead == 0xed) upper = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    continuation_bytes = 3;
    if (lead == 0xf0) lower = 0x90;
    if (lead == 0xf4) upper = 0x8f;
  } else {
    // Bytes 80 to C1 (stray continuations and over-long two-byte leads) and F5 to FF are invalid
    // leads and count as one byte.
    return {1, false};
  }
  std::size_t length = 1;
  for (; length <= continuation_bytes; ++length) {
    // A sequence cut off by the input's end reports the bytes read so far: E2 82 at the end gives
    // length 2, and both are replaced by one U+FFFD.
    if (index + length >= input.size()) return {length, false};
    const auto next = static_cast<unsigned char>(input[index + length]);
    // A bad continuation byte is not counted, so it starts the next code point: E2 41 gives length
    // 1 and the 'A' is kept.
    if (next < lower || next > upper) return {length, false};
    lower = 0x80;
    upper = 0xbf;
  }
  return {length, true};
}

std::size_t append_encoded_code_point(std::string& out, std::string_view input, std::size_t index,
                                      EncodeSet set) {
  const auto lead = static_cast<unsigned char>(input[index]);
  if (lead < 0x80) {
    if (in_encode_set(lead, set)) {
      append_byte_encoded(out, lead);
    } else {
      out += static_cast<char>(lead);
    }
    return index + 1;
  }
  const Utf8Sequence sequence = read_utf8_sequence(input, index);
  if (sequence.valid) {
    for (std::size_t k = 0; k < sequence.length; ++k) {
      append_byte_encoded(out, static_cast<unsigned char>(input[index + k]));
    }
  } else {
    out += "%EF%BF%BD";
  }
  return index + sequence.length;
}

void append_encoded(std::string& out, std::string_view input, EncodeSet set) {
  std::size_t index = 0;
  while (index < input.size()) {
    std::size_t plain_end = end_of_plain_run(input, index, set, [](char) { return false; });
    out.append(input, index, plain_end - index);
    index = plain_end < input.size() ? append_encoded_code_point(out, input, plain_end, set) : plain_end;
  }
}

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace detail

std::string percent_decode(std::string_view input) {
  std::string output;
  output.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // Only a '%' followed by two hex digits is decoded. Any other '%' is copied as it is.
    if (input[i] == '%' && i + 2 < input.size()) {
      int high = detail::hex_value(input[i + 1]);
      int low = detail::hex_value(input[i + 2]);
      if (high >= 0 && low >= 0) {
        output += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    output += input[i];
  }
  return output;
}

}  // namespace tarvelo::url
