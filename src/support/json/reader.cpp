/*
 * Builds the error texts of the typed JSON readers and implements the readers for booleans,
 * strings, doubles and bounded integers. Each reader checks the value's kind. It answers either
 * the converted value or an Error that names what was found, through describe, and what was
 * expected. The texts are assembled by appending pieces.
 */
#include "support/json/reader.h"

#include <string>

#include "support/json/writer.h"

namespace tarvelo::json {
namespace {

// Texts are built by appending: GCC 12 warns falsely (-Wrestrict) on some "literal" +
// std::string concatenations at -O3.
void append_quoted(std::string& out, std::string_view name) {
  out += '`';
  out += name;
  out += '`';
}

// Lists the expected names: none gives a fixed text, one gives `a`, two give `a` or `b`, and three
// or more give one of `a`, `b`, `c`.
std::string one_of(std::span<const std::string_view> names) {
  if (names.empty()) return "there are no variants";
  std::string text;
  if (names.size() == 1) {
    append_quoted(text, names[0]);
  } else if (names.size() == 2) {
    append_quoted(text, names[0]);
    text += " or ";
    append_quoted(text, names[1]);
  } else {
    text = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i) text += ", ";
      append_quoted(text, names[i]);
    }
  }
  return text;
}

std::string concat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out += part;
  return out;
}

// A floating-point value in messages: the way the page writes it, except that whole
// numbers keep a fractional part ("2.0"), so they are told apart from integers.
std::string format_double(double number) {
  std::string text = number_text(number);
  // For example, 2 becomes "2.0". The texts "1e+21", "NaN", "Infinity" and "-Infinity" already
  // hold one of these characters, so they stay as they are.
  if (text.find_first_of(".eNI") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::string describe(const boost::json::value& value) {
  switch (value.kind()) {
    case boost::json::kind::null:
      return "null";
    case boost::json::kind::bool_:
      return value.get_bool() ? "boolean `true`" : "boolean `false`";
    case boost::json::kind::int64:
      return concat({"integer `", std::to_string(value.get_int64()), "`"});
    case boost::json::kind::uint64:
      return concat({"integer `", std::to_string(value.get_uint64()), "`"});
    case boost::json::kind::double_:
      return concat({"floating point `", format_double(value.get_double()), "`"});
    case boost::json::kind::string:
      // string_literal escapes quotes and control characters, so the message shows the string as a
      // JSON literal.
      return concat({"string ", string_literal(value.get_string())});
    case boost::json::kind::array:
      return "sequence";
    case boost::json::kind::object:
      return "map";
  }
  return "value";
}

Error invalid_type(const boost::json::value& found, std::string_view expected) {
  return concat({"invalid type: ", describe(found), ", expected ", expected});
}

Error invalid_value(std::string_view found, std::string_view expected) {
  return concat({"invalid value: ", found, ", expected ", expected});
}

Error unknown_variant(std::string_view name, std::span<const std::string_view> expected) {
  return concat({"unknown variant `", name, "`, expected ", one_of(expected)});
}

Error unknown_field(std::string_view name, std::span<const std::string_view> expected) {
  return concat({"unknown field `", name, "`, expected ", one_of(expected)});
}

Error missing_field(std::string_view name) { return concat({"missing field `", name, "`"}); }

Error invalid_length(std::size_t length, std::string_view expected) {
  return concat({"invalid length ", std::to_string(length), ", expected ", expected});
}

std::expected<bool, Error> Reader<bool>::read(const boost::json::value& value) {
  if (!value.is_bool()) return std::unexpected(invalid_type(value, "a boolean"));
  return value.get_bool();
}

std::expected<std::string, Error> Reader<std::string>::read(const boost::json::value& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return std::string(value.get_string());
}

std::expected<double, Error> Reader<double>::read(const boost::json::value& value) {
  if (value.is_double()) return value.get_double();
  // Integers are accepted too; beyond 2^53 the conversion to double can lose precision.
  if (value.is_int64()) return static_cast<double>(value.get_int64());
  if (value.is_uint64()) return static_cast<double>(value.get_uint64());
  return std::unexpected(invalid_type(value, "f64"));
}

std::expected<std::int64_t, Error> read_integer(const boost::json::value& value, std::int64_t min,
                                                std::uint64_t max, std::string_view type_name) {
  if (value.is_int64()) {
    std::int64_t n = value.get_int64();
    // The n >= 0 test keeps negative numbers from being cast to huge unsigned values. For example,
    // for u8, -1 fails the minimum of 0 and 300 fails the maximum of 255.
    if (n < min || (n >= 0 && static_cast<std::uint64_t>(n) > max)) {
      return std::unexpected(invalid_value(concat({"integer `", std::to_string(n), "`"}), type_name));
    }
    return n;
  }
  if (value.is_uint64()) {
    std::uint64_t n = value.get_uint64();
    if (n > max) return std::unexpected(invalid_value(concat({"integer `", std::to_string(n), "`"}), type_name));
    // For u64, a value above the int64 range wraps to a negative number here; the integer Reader
    // casts it back to the unsigned type, which restores it.
    return static_cast<std::int64_t>(n);
  }
  // Any other kind is reported as an invalid type, with a text that names the integer type, for
  // example "expected u8".
  return std::unexpected(invalid_type(value, type_name));
}

}  // namespace tarvelo::json
