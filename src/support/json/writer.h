#pragma once
// Writing JSON texts for pages: every text that reaches a page is written here, so that
// the page sees numbers the way its own engine writes them. Any thread.

#include <string>
#include <string_view>

#include <boost/json/value.hpp>

namespace tarvelo::json {

// The JSON text of `value`, written as JSON.stringify writes the value the page gets:
// floating-point numbers in JavaScript's shortest form (2, 1.5, 0.1, 1e+21), -0 as 0,
// NaN and the infinities as null; integers with all their digits; strings escaped as
// JSON.stringify escapes them; members in their stored order.
std::string to_text(const boost::json::value& value);
void append_text(std::string& out, const boost::json::value& value);

// JavaScript's Number::toString: the fewest significant digits that read back as the
// same double, in decimal notation for 1e-7 <= |x| < 1e21 and as "d.ddde+N" / "de-N"
// otherwise; -0 is "0", and NaN and the infinities are "NaN", "Infinity", "-Infinity".
std::string number_text(double number);

// `text` as a JSON string literal, quotes included.
std::string string_literal(std::string_view text);

// The script expression JSON.parse('...') whose value is that of the JSON text `json`:
// the text inside a single-quoted literal, a backslash before every backslash and every
// single quote.
std::string parse_expression(std::string_view json);
// The same, appended to `out`; and its length, for reserving room for it.
void append_parse_expression(std::string& out, std::string_view json);
std::size_t parse_expression_size(std::string_view json);

}  // namespace tarvelo::json
