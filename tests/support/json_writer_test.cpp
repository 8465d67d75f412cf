/*
 * Checks the JSON writer against JavaScript's output rules. number_text is compared with a fixed
 * table of expected strings, then with a property test over random doubles: each text must read
 * back exactly and must use the fewest digits. to_text is checked on scalars, nested arrays and
 * objects, and escaped strings. string_literal, append_text and parse_expression each get a few
 * direct cases.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "support/json/writer.h"

namespace tarvelo::json {
namespace {

// Shared by both tables: the number table expects the JavaScript spellings, the value table
// expects null.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// What JavaScript's String(number) gives for each of these.
TEST(JsonWriter, NumbersAreWrittenAsJavaScriptWritesThem) {
  // Each case pairs a double with the exact text it must produce.
  struct Case {
    double number;
    const char* text;
  };
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {2.0, "2"},
      {-1.0, "-1"},
      {25.0, "25"},
      {1.5, "1.5"},
      {-1.5, "-1.5"},
      {0.5, "0.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3.0, "0.3333333333333333"},
      {123.456, "123.456"},
      {1.0000000000000002, "1.0000000000000002"},
      {9007199254740992.0, "9007199254740992"},
      {1e16, "10000000000000000"},
      {1.23e20, "123000000000000000000"},
      {1e20, "100000000000000000000"},
      // 21 digits before the point is where decimal notation ends.
      {999999999999999900000.0, "999999999999999900000"},
      {1e21, "1e+21"},
      {-1e21, "-1e+21"},
      {1.5e21, "1.5e+21"},
      {1e100, "1e+100"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      // And 1e-7 is where it ends on the small side.
      {0.000123, "0.000123"},
      {1e-6, "0.000001"},
      {1.234e-6, "0.000001234"},
      {1e-7, "1e-7"},
      {-1e-7, "-1e-7"},
      {1.5e-7, "1.5e-7"},
      {1.23e-18, "1.23e-18"},
      {5e-324, "5e-324"},
      {std::nan(""), "NaN"},
      {kInfinity, "Infinity"},
      {-kInfinity, "-Infinity"},
  };
  // The expected text is streamed so a failure names its case, for example 0.1 + 0.2, whose double
  // is not shown exactly.
  for (const Case& c : cases) EXPECT_EQ(number_text(c.number), c.text) << c.text;
}

// Shortest means: it reads back as the same double, and one digit fewer would not do.
TEST(JsonWriter, NumbersUseTheFewestDigitsThatReadBackTheSame) {
  // A fixed seed means every run checks the same 20000 numbers, so a failure can be reproduced.
  std::mt19937_64 bits(20260101);
  for (int i = 0; i < 20000; ++i) {
    // Reinterpreting 64 random bits as a double covers subnormals, huge exponents and both signs,
    // not just a uniform range.
    const double number = std::bit_cast<double>(bits());
    // NaN never compares equal to itself, and the non-finite spellings are already covered by the
    // table above.
    if (!std::isfinite(number)) continue;
    const std::string text = number_text(number);
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), number) << text;

    // The digits are taken only from the part before any 'e', so the exponent's digits are left
    // out.
    std::string digits;
    for (char c : text.substr(0, text.find('e'))) {
      if (c >= '0' && c <= '9') digits += c;
    }
    // Leading zeros go first, then trailing ones: "0.000123" gives "0000123" and then "123", and
    // "100000000000000000000" gives "1".
    digits.erase(0, digits.find_first_not_of('0'));
    digits.erase(digits.find_last_not_of('0') + 1);
    char shorter[40];
    // A precision of size-2 in "%e" prints size-1 significant digits. For "123.456" (6 digits)
    // this prints "1.2346e+02". Since the result is rounded to nearest, reading it back as the
    // same double would mean the writer used one digit too many.
    std::snprintf(shorter, sizeof shorter, "%.*e", static_cast<int>(digits.size()) - 2, number);
    // A single digit cannot be shortened, and with size 0 or 1 the precision above would be
    // negative.
    if (digits.size() > 1) {
      ASSERT_NE(std::strtod(shorter, nullptr), number) << text << " could be " << shorter;
    }
  }
}

TEST(JsonWriter, ValuesAreWrittenAsJsonStringifyWritesThem) {
  namespace bj = boost::json;
  // The braced initializers build the boost::json value from nullptr, bool, double, integer,
  // string, array or object.
  struct Case {
    bj::value value;
    const char* text;
  };
  const Case cases[] = {
      {nullptr, "null"},
      {true, "true"},
      {false, "false"},
      {2.0, "2"},
      {-0.0, "0"},
      {std::nan(""), "null"},
      {kInfinity, "null"},
      {-kInfinity, "null"},
      {std::int64_t{-5}, "-5"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
      {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
      {bj::array{1.5, 0.1, 1e21, 1e-7, std::nan(""), 3}, "[1.5,0.1,1e+21,1e-7,null,3]"},
      {bj::object{{"width", 1280.0}, {"scale", 1.25}, {"name", nullptr}}, R"({"width":1280,"scale":1.25,"name":null})"},
      {bj::object{{"a", bj::array{}}, {"b", bj::object{}}, {"c", bj::array{bj::object{{"d", 2.5}}}}},
       R"({"a":[],"b":{},"c":[{"d":2.5}]})"},
      {"", R"("")"},
      {"quote \" backslash \\ slash /", R"("quote \" backslash \\ slash /")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {bj::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f, é, \xe2\x80\xa8 and \xf0\x9f\x98\x80 as they are", "\"\x7f, é, \xe2\x80\xa8 and \xf0\x9f\x98\x80 as they are\""},
      {bj::object{{"k\"\n", 1}}, R"({"k\"\n":1})"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_text(c.value), c.text) << c.text;
  // string_literal applies the same quoting and escaping as the string cases of to_text.
  EXPECT_EQ(string_literal("say \"hi\"\n"), R"("say \"hi\"\n")");

  // A non-empty buffer shows that append_text appends rather than overwriting.
  std::string out = "[";
  append_text(out, bj::value(0.25));
  EXPECT_EQ(out, "[0.25") << "append_text adds to what is there";
}

// The JSON text is wrapped in a single-quoted JavaScript literal. Each backslash is doubled and
// each single quote gets one backslash, so the input's \" becomes \\" while its double quotes stay
// bare. Empty input still yields a call with an empty literal.
TEST(JsonWriter, ParseExpressionEscapesOnlyBackslashesAndSingleQuotes) {
  EXPECT_EQ(parse_expression(R"({"k":"it's \\ \"here\""})"), R"(JSON.parse('{"k":"it\'s \\\\ \\"here\\""}'))");
  EXPECT_EQ(parse_expression("[1,2]"), "JSON.parse('[1,2]')");
  EXPECT_EQ(parse_expression(""), "JSON.parse('')");
}

}  // namespace
}  // namespace tarvelo::json
