#include <gtest/gtest.h>

#include "support/json/reader.h"
#include "support/json/text.h"

namespace tarvelo::json {
namespace {

TEST(JsonText, ErrorsCarryLineAndColumn) {
  struct Case {
    const char* text;
    const char* error;
  };
  for (const Case& c : {Case{"", "EOF while parsing a value at line 1 column 0"},
                        Case{"x", "expected value at line 1 column 1"},
                        Case{"{\n  \"a\": tru\n}", "expected value at line 2 column 8"},
                        Case{"[1, 2] [", "trailing characters at line 1 column 8"},
                        Case{"\"abc", "EOF while parsing a value at line 1 column 4"}}) {
    auto parsed = parse_text(c.text);
    ASSERT_FALSE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed.error(), c.error) << c.text;
  }
  EXPECT_TRUE(parse_text(std::string(100, '[') + std::string(100, ']')).has_value());
  EXPECT_FALSE(parse_text(std::string(200, '[') + std::string(200, ']')).has_value()) << "nesting is bounded";
  EXPECT_FALSE(parse_text("\"\xff\"").has_value()) << "strings must be UTF-8";
}

TEST(JsonText, ObjectLayoutLocatesMembers) {
  std::string text = R"( {"a": {"x": "}"}, "b" : [1, "]"] , "c":3 } )";
  auto layout = object_layout(text);
  ASSERT_TRUE(layout.has_value());
  ASSERT_EQ(layout->members.size(), 3u);
  EXPECT_EQ(layout->members[0].key, "a");
  EXPECT_EQ(text.substr(0, layout->members[0].value_end).back(), '}');
  EXPECT_EQ(text.substr(0, layout->members[1].value_end).back(), ']');
  EXPECT_EQ(text.substr(layout->members[2].value_end - 1, 1), "3");
  EXPECT_EQ(text[layout->end - 1], '}');
  EXPECT_EQ(layout->end, text.size() - 1);
  EXPECT_FALSE(object_layout("[1]").has_value());
  EXPECT_TRUE(object_layout("{}").has_value());
}

TEST(JsonReader, NamesValuesInErrors) {
  EXPECT_EQ(read<bool>(boost::json::value(1.5)).error(), "invalid type: floating point `1.5`, expected a boolean");
  EXPECT_EQ(read<std::uint32_t>(boost::json::value(2.0)).error(), "invalid type: floating point `2.0`, expected u32");
  // Floating-point values are named with the page's digits; whole ones keep ".0".
  EXPECT_EQ(describe(boost::json::value(0.1 + 0.2)), "floating point `0.30000000000000004`");
  EXPECT_EQ(describe(boost::json::value(1e20)), "floating point `100000000000000000000.0`");
  EXPECT_EQ(describe(boost::json::value(1e21)), "floating point `1e+21`");
  EXPECT_EQ(describe(boost::json::value(-1.5e-7)), "floating point `-1.5e-7`");
  EXPECT_EQ(read<std::uint8_t>(boost::json::value(-1)).error(), "invalid value: integer `-1`, expected u8");
  EXPECT_EQ(read<std::string>(boost::json::value("x\"y")).value(), "x\"y");
  EXPECT_EQ(read<std::int32_t>(boost::json::value("1")).error(), "invalid type: string \"1\", expected i32");
  EXPECT_EQ(read<std::vector<bool>>(boost::json::value{{"k", 1}}).error(), "invalid type: map, expected a sequence");
  EXPECT_EQ(read<std::optional<bool>>(boost::json::value()).value(), std::nullopt);
  EXPECT_EQ(read<std::uint64_t>(boost::json::value(18446744073709551615ull)).value(), 18446744073709551615ull);
}

}  // namespace
}  // namespace tarvelo::json
