#include "support/patterns/unicode_tables.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <array>
#include <algorithm>
#include <charconv>
#include <iostream>
#include <string>
#include <vector>

namespace tarvelo::unicode {
namespace {

std::vector<char32_t> forward(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t pos = 0; pos < text.size();) out.push_back(decode_utf8(text, pos));
  return out;
}

std::vector<char32_t> backward(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t pos = text.size(); pos > 0;) out.insert(out.begin(), decode_utf8_backward(text, pos));
  return out;
}

TEST(Utf8, DecodesBothWaysAndRoundTrips) {
  const std::vector<char32_t> code_points = {'a', 0xE9, 0x20AC, 0x1F6B2, 0x10FFFF, 0};
  std::string text;
  for (char32_t c : code_points) append_utf8(text, c);
  EXPECT_EQ(text.size(), 1u + 2 + 3 + 4 + 4 + 1);
  EXPECT_EQ(forward(text), code_points);
  EXPECT_EQ(backward(text), code_points);
}

TEST(Utf8, MalformedBytesDecodeOneAtATimeAsReplacement) {
  constexpr char32_t R = kReplacementCharacter;
  struct Case {
    std::string text;
    std::vector<char32_t> expected;
  };
  const Case cases[] = {
      {"\xC0\xAF", {R, R}},                   // overlong "/"
      {"\xED\xA0\x80", {R, R, R}},            // a surrogate
      {"\xF4\x90\x80\x80", {R, R, R, R}},     // past U+10FFFF
      {"a\xE2\x82", {'a', R, R}},             // truncated
      {"\x80" "b", {R, 'b'}},                 // stray continuation byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(forward(c.text), c.expected) << testing::PrintToString(c.text);
    EXPECT_EQ(backward(c.text), c.expected) << testing::PrintToString(c.text);
  }
}

TEST(UnicodeProperties, IdentifierCharacters) {
  EXPECT_TRUE(is_id_start(U'\u00E9'));
  EXPECT_TRUE(is_id_start(U'\u2118'));   // SCRIPT CAPITAL P, start by exception
  EXPECT_TRUE(is_id_start(U'\u3400'));   // CJK ideograph
  EXPECT_TRUE(is_id_start(U'\U00020000'));
  EXPECT_FALSE(is_id_start('1'));
  EXPECT_TRUE(is_id_continue('1'));
  EXPECT_TRUE(is_id_continue(U'\u0301'));  // combining acute accent
  EXPECT_FALSE(is_id_start(U'\u0301'));
  EXPECT_FALSE(is_id_continue('-'));
  EXPECT_FALSE(is_id_continue(U'\u00D7'));  // multiplication sign
}

TEST(UnicodeProperties, SimpleCaseFolding) {
  EXPECT_EQ(simple_case_fold('A'), U'a');
  EXPECT_EQ(simple_case_fold('a'), U'a');
  EXPECT_EQ(simple_case_fold(U'\u212A'), U'k');       // KELVIN SIGN
  EXPECT_EQ(simple_case_fold(U'\u03A3'), U'\u03C3');  // capital sigma
  EXPECT_EQ(simple_case_fold(U'\u03C2'), U'\u03C3');  // final sigma
  EXPECT_EQ(simple_case_fold(U'\u1E9E'), U'\u00DF');  // capital sharp s folds simply to sharp s
  EXPECT_EQ(simple_case_fold(U'\u00DF'), U'\u00DF');  // whose full folding "ss" is not simple
  EXPECT_EQ(simple_case_fold(U'\u0130'), U'\u0130');  // dotted capital I has no simple folding
}

// The tables against ICU, the library that also runs domain to ASCII, over every code
// point. A difference is allowed only for a code point that one of the two Unicode
// versions has not assigned yet; when both are of the same version, none is.
TEST(UnicodeProperties, AgreeWithIcuOnEveryCodePoint) {
  UVersionInfo icu_version;
  u_getUnicodeVersion(icu_version);
  std::array<uint8_t, 4> ours{};
  {
    std::string_view text = unicode_version();
    for (std::size_t field = 0; field < 3 && !text.empty(); ++field) {
      auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ours[field]);
      ASSERT_EQ(error, std::errc()) << unicode_version();
      text.remove_prefix(static_cast<std::size_t>(end - text.data()));
      if (!text.empty() && text.front() == '.') text.remove_prefix(1);
    }
  }
  const bool same_version = std::equal(ours.begin(), ours.begin() + 3, icu_version);
  std::cout << "[ UNICODE  ] tables " << unicode_version() << ", ICU " << int(icu_version[0]) << '.'
            << int(icu_version[1]) << '.' << int(icu_version[2]) << '\n';
  // Assigned in ICU's version but not ours (its age is later than our version), or not
  // assigned in ICU's at all.
  auto assigned_in_one_only = [&](UChar32 c) {
    if (u_charType(c) == U_UNASSIGNED) return true;
    UVersionInfo age;
    u_charAge(c, age);
    return std::lexicographical_compare(ours.begin(), ours.begin() + 3, age, age + 3);
  };
  int differences = 0;
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const auto code_point = static_cast<char32_t>(c);
    const bool start_differs = is_id_start(code_point) != static_cast<bool>(u_hasBinaryProperty(c, UCHAR_ID_START));
    const bool continue_differs =
        is_id_continue(code_point) != static_cast<bool>(u_hasBinaryProperty(c, UCHAR_ID_CONTINUE));
    const bool fold_differs = simple_case_fold(code_point) != static_cast<char32_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT));
    if (!start_differs && !continue_differs && !fold_differs) continue;
    if (!same_version && assigned_in_one_only(c)) continue;
    if (++differences <= 20) {
      ADD_FAILURE() << "U+" << std::hex << std::uppercase << c << (start_differs ? " ID_Start" : "")
                    << (continue_differs ? " ID_Continue" : "") << (fold_differs ? " folding" : "") << " differs from ICU";
    }
  }
  EXPECT_EQ(differences, 0);
  // Pattern_Syntax is left out of identifiers even where the general category is a letter.
  EXPECT_FALSE(is_id_start(U'\u2E2F'));
  EXPECT_FALSE(is_id_continue(U'\u2E2F'));
}

}  // namespace
}  // namespace tarvelo::unicode
