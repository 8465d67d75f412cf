/*
 * Writes JSON values as compact text, and doubles in the form that JavaScript's number-to-string
 * conversion uses. append_text recurses through arrays and objects, handing doubles to
 * append_number and strings and keys to append_string; the public functions each fill a fresh
 * string. It also wraps a JSON text in a JSON.parse('...') expression, escaping it for a
 * single-quoted JavaScript literal.
 */
#include "support/json/writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tarvelo::json {
namespace {

template <class Integer>
void append_integer(std::string& out, Integer number) {
  // 24 characters hold any 64-bit integer with its sign, so the result of to_chars needs no check.
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, number);
  out.append(digits, end);
}

void append_number(std::string& out, double number) {
  if (std::isnan(number)) {
    out += "NaN";
    return;
  }
  if (std::isinf(number)) {
    out += number < 0 ? "-Infinity" : "Infinity";
    return;
  }
  // Without this branch, -0 would print as "-0".
  if (number == 0) {  // +0 and -0 alike
    out += '0';
    return;
  }
  // The shortest digits that read back as `number`, as "[-]d[.ddd]e[+-]x".
  char buffer[40];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
  std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
  if (scientific.front() == '-') {
    out += '-';
    scientific.remove_prefix(1);
  }
  // For example, "1.2345e+02" gives the digits "12345" here and the exponent 2 below.
  const std::size_t e = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  // The '+' is skipped because from_chars does not accept a leading plus sign.
  std::from_chars(scientific.data() + e + (scientific[e + 1] == '+' ? 2 : 1), scientific.data() + scientific.size(),
                  exponent);

  // With k digits s and n = exponent + 1, the number is s x 10^(n - k).
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;
  // There are four layouts, chosen by n. 1.23e+05 (k = 3, n = 6) becomes "123000", 1.2345e+02 (n =
  // 3) becomes "123.45" and 1.23e-03 (n = -2) becomes "0.00123". 1e+21 (n = 22) and 1.5e-07 (n =
  // -6) keep the exponent form, as "1e+21" and "1.5e-7".
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, static_cast<std::size_t>(n));
    out += '.';
    out.append(digits, static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += n - 1 < 0 ? "e-" : "e+";
    append_integer(out, std::abs(n - 1));
  }
}

void append_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  // Runs of characters that need no escape are appended whole: long strings are common.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x20 up, other than the quote and the backslash, are kept as they are, so UTF-8
    // sequences pass through unchanged.
    if (c != '"' && c != '\\' && u >= 0x20) continue;
    out.append(text, run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[u >> 4];
        out += kHex[u & 0xF];
    }
  }
  out.append(text, run, text.size() - run);
  out += '"';
}

}  // namespace

void append_text(std::string& out, const boost::json::value& value) {
  switch (value.kind()) {
    case boost::json::kind::null:
      out += "null";
      return;
    case boost::json::kind::bool_:
      out += value.get_bool() ? "true" : "false";
      return;
    case boost::json::kind::int64:
      append_integer(out, value.get_int64());
      return;
    case boost::json::kind::uint64:
      append_integer(out, value.get_uint64());
      return;
    case boost::json::kind::double_:
      // JSON has no NaN or infinities; JSON.stringify writes them as null.
      if (std::isfinite(value.get_double())) {
        append_number(out, value.get_double());
      } else {
        out += "null";
      }
      return;
    case boost::json::kind::string:
      append_string(out, value.get_string());
      return;
    case boost::json::kind::array: {
      out += '[';
      bool first = true;
      for (const boost::json::value& element : value.get_array()) {
        if (!first) out += ',';
        first = false;
        append_text(out, element);
      }
      out += ']';
      return;
    }
    case boost::json::kind::object: {
      out += '{';
      bool first = true;
      // Members are written in the object's own order, and keys are escaped the same way as
      // strings.
      for (const auto& member : value.get_object()) {
        if (!first) out += ',';
        first = false;
        append_string(out, member.key());
        out += ':';
        append_text(out, member.value());
      }
      out += '}';
      return;
    }
  }
}

std::string to_text(const boost::json::value& value) {
  std::string out;
  append_text(out, value);
  return out;
}

std::string number_text(double number) {
  std::string out;
  append_number(out, number);
  return out;
}

std::string string_literal(std::string_view text) {
  std::string out;
  // The two extra characters are for the quotes; escapes can still make the string grow.
  out.reserve(text.size() + 2);
  append_string(out, text);
  return out;
}

std::size_t parse_expression_size(std::string_view json) {
  std::size_t escapes = 0;
  for (char c : json) escapes += (c == '\\' || c == '\'');
  // Counts one extra character per backslash or quote; 14 is the 12 characters of "JSON.parse('"
  // plus the 2 of "')".
  return json.size() + escapes + 14;  // JSON.parse('') and the escapes
}

void append_parse_expression(std::string& out, std::string_view json) {
  out += "JSON.parse('";
  // Runs without a character to escape are copied whole: most texts have none at all.
  std::size_t run = 0;
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (json[i] != '\\' && json[i] != '\'') continue;
    out.append(json, run, i - run);
    out += '\\';
    // `run` stays on the escaped character, so that character is copied with the next run, right
    // after its backslash; for example, a'b becomes JSON.parse('a\'b').
    run = i;
  }
  out.append(json, run, json.size() - run);
  out += "')";
}

std::string parse_expression(std::string_view json) {
  std::string out;
  out.reserve(parse_expression_size(json));
  append_parse_expression(out, json);
  return out;
}

}  // namespace tarvelo::json
