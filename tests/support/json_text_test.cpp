/*
 * Checks parse_text's error texts with line and column, its bound on nesting and its UTF-8 check,
 * and that numbers read as the nearest double. Also checks that one parser reused within a thread
 * keeps nothing from one text to the next, that object_layout gives offsets of object members, and
 * the messages from read and describe. Each check drives the public function directly and compares
 * its result or its error text.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <random>

#include <boost/json/parse.hpp>

#include "support/json/reader.h"
#include "support/json/text.h"

namespace tarvelo::json {
namespace {

TEST(JsonText, ErrorsCarryLineAndColumn) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The column counts characters up to the point of failure. For example, "[1, 2] [" is eight
  // characters, and the trailing '[' is reported at column 8.
  for (const Case& c : {Case{"", "EOF while parsing a value at line 1 column 0"},
                        Case{"x", "expected value at line 1 column 1"},
                        Case{"{\n  \"a\": tru\n}", "expected value at line 2 column 8"},
                        Case{"[1, 2] [", "trailing characters at line 1 column 8"},
                        Case{"\"abc", "EOF while parsing a value at line 1 column 4"}}) {
    auto parsed = parse_text(c.text);
    ASSERT_FALSE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed.error(), c.error) << c.text;
  }
  // Nesting 100 levels deep is read and 200 levels is refused, so the bound lies between the two.
  EXPECT_TRUE(parse_text(std::string(100, '[') + std::string(100, ']')).has_value());
  EXPECT_FALSE(parse_text(std::string(200, '[') + std::string(200, ']')).has_value()) << "nesting is bounded";
  EXPECT_FALSE(parse_text("\"\xff\"").has_value()) << "strings must be UTF-8";
}

// A number reads as the double nearest to its text, as JSON.parse reads it. The expected
// values are C++ literals of the same texts, rounded by the compiler.
TEST(JsonText, NumbersReadAsTheNearestDouble) {
  struct Case {
    const char* text;
    double value;
  };
  for (const Case& c : {Case{"1.3927926388013963e-143", 1.3927926388013963e-143},
                        Case{"5.409760742964738e+124", 5.409760742964738e+124},
                        Case{"-2.128409656321987e-239", -2.128409656321987e-239},
                        Case{"0.30000000000000004", 0.30000000000000004},
                        Case{"211111111111111111111111111111111111111111111111111111111111111111111111111111111111111.5",
                             211111111111111111111111111111111111111111111111111111111111111111111111111111111111111.5},
                        Case{"2.2250738585072011e-308", 2.2250738585072011e-308},
                        Case{"4.9e-324", 4.9e-324}}) {
    // Each number is wrapped in an array and read back as the array's first element.
    auto parsed = parse_text(std::string("[") + c.text + "]");
    ASSERT_TRUE(parsed.has_value()) << c.text;
    const boost::json::value& number = parsed->as_array().at(0);
    ASSERT_TRUE(number.is_double()) << c.text;
    EXPECT_EQ(number.get_double(), c.value) << c.text;
  }
  // Every double, written in its shortest form as a page's JSON.stringify writes it, reads
  // back as itself.
  std::mt19937_64 random(20261217);
  int differing = 0;
  for (int i = 0; i < 100000; ++i) {
    // Random 64-bit patterns give doubles from across the whole range, subnormals included.
    // Infinities and NaN are skipped because JSON has no text for them.
    double value = std::bit_cast<double>(random());
    if (!std::isfinite(value)) continue;
    char text[32];
    // to_chars in scientific form without a precision writes the shortest digits that read back as
    // the same double.
    auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
    auto parsed = parse_text(std::string_view(text, end - text));
    if (!parsed || !parsed->is_double() || parsed->get_double() != value) ++differing;
  }
  EXPECT_EQ(differing, 0);
  EXPECT_TRUE(parse_text("1e400").has_value()) << "out of range still reads, as before";
}

// Each thread reuses one parser: nothing of a text, read or refused, may reach the next,
// whether the parser was kept (small texts) or made anew (one of more than 2^21 values).
TEST(JsonText, TextsReadOneAfterAnotherDoNotMix) {
  // The list holds 2^21 + 11 values: the leading 0 and then 2^21 + 10 ones.
  std::string many = "[0";
  for (int i = 0; i < (1 << 21) + 10; ++i) many += ",1";
  many += "]";
  const std::pair<std::string, std::string> texts[] = {
      {R"({"a":[1,2,{"b":"c"}],"d":)", "EOF while parsing a value at line 1 column 25"},
      {R"([4,"five"])", ""},
      {"[1e", "EOF while parsing a value at line 1 column 3"},
      {"1.5", ""},
      {"[-", "EOF while parsing a value at line 1 column 2"},
      {"1.5", ""},
      {R"({"k":[true,{"n":null})", "EOF while parsing a value at line 1 column 21"},
      {many, ""},
      {R"({"x":1.5})", ""},
      {"[[[[[[", "EOF while parsing a value at line 1 column 6"},
      {"7", ""},
  };
  // The second round reads every text again after the parser has already read all of them once,
  // refusals and the large list included.
  for (int round = 0; round < 2; ++round) {
    for (const auto& [text, error] : texts) {
      SCOPED_TRACE(text.substr(0, 30));
      auto value = parse_text(text);
      if (!error.empty()) {
        ASSERT_FALSE(value);
        EXPECT_EQ(value.error(), error);
      } else {
        ASSERT_TRUE(value) << value.error();
        // The large text is recognised by its size and checked by its count and last value.
        if (text.size() == many.size()) {
          ASSERT_TRUE(value->is_array());
          EXPECT_EQ(value->get_array().size(), (1u << 21) + 11);
          EXPECT_EQ(value->get_array().back(), 1);
        } else {
          // Every other accepted text must equal what boost::json::parse reads from it.
          EXPECT_EQ(*value, boost::json::parse(text));
        }
      }
    }
  }
}

TEST(JsonText, ObjectLayoutLocatesMembers) {
  // Braces and brackets inside strings must not end a member, and spaces around colons and commas
  // are skipped.
  std::string text = R"( {"a": {"x": "}"}, "b" : [1, "]"] , "c":3 } )";
  auto layout = object_layout(text);
  ASSERT_TRUE(layout.has_value());
  ASSERT_EQ(layout->members.size(), 3u);
  EXPECT_EQ(layout->members[0].key, "a");
  // value_end is one past the last character of the member's value.
  EXPECT_EQ(text.substr(0, layout->members[0].value_end).back(), '}');
  EXPECT_EQ(text.substr(0, layout->members[1].value_end).back(), ']');
  EXPECT_EQ(text.substr(layout->members[2].value_end - 1, 1), "3");
  EXPECT_EQ(text[layout->end - 1], '}');
  // end is one past the closing brace, which excludes the trailing space.
  EXPECT_EQ(layout->end, text.size() - 1);
  // Text that is not an object gives no layout, while an empty object does.
  EXPECT_FALSE(object_layout("[1]").has_value());
  EXPECT_TRUE(object_layout("{}").has_value());
}

TEST(JsonReader, NamesValuesInErrors) {
  EXPECT_EQ(read<bool>(boost::json::value(1.5)).error(), "invalid type: floating point `1.5`, expected a boolean");
  // A double with a whole value is still refused for u32.
  EXPECT_EQ(read<std::uint32_t>(boost::json::value(2.0)).error(), "invalid type: floating point `2.0`, expected u32");
  // Floating-point values are named with the page's digits; whole ones keep ".0".
  EXPECT_EQ(describe(boost::json::value(0.1 + 0.2)), "floating point `0.30000000000000004`");
  // Up to 1e20 the number is written out in full with ".0"; from 1e21 on it switches to exponent
  // form.
  EXPECT_EQ(describe(boost::json::value(1e20)), "floating point `100000000000000000000.0`");
  EXPECT_EQ(describe(boost::json::value(1e21)), "floating point `1e+21`");
  EXPECT_EQ(describe(boost::json::value(-1.5e-7)), "floating point `-1.5e-7`");
  // -1 has the right type but is out of range, so the message says "invalid value" rather than
  // "invalid type".
  EXPECT_EQ(read<std::uint8_t>(boost::json::value(-1)).error(), "invalid value: integer `-1`, expected u8");
  EXPECT_EQ(read<std::string>(boost::json::value("x\"y")).value(), "x\"y");
  EXPECT_EQ(read<std::int32_t>(boost::json::value("1")).error(), "invalid type: string \"1\", expected i32");
  EXPECT_EQ(read<std::vector<bool>>(boost::json::value{{"k", 1}}).error(), "invalid type: map, expected a sequence");
  // null reads as an empty optional.
  EXPECT_EQ(read<std::optional<bool>>(boost::json::value()).value(), std::nullopt);
  // The largest 64-bit unsigned value reads back exactly.
  EXPECT_EQ(read<std::uint64_t>(boost::json::value(18446744073709551615ull)).value(), 18446744073709551615ull);
}

}  // namespace
}  // namespace tarvelo::json
