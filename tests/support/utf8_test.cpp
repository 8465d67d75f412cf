/*
 * Checks is_valid and to_valid against one table, where each input carries its expected validity
 * and its expected repaired form.
 */
#include <gtest/gtest.h>

#include "support/utf8.h"

namespace tarvelo::utf8 {
namespace {

TEST(Utf8, ValidatesAndReplacesMalformedSequences) {
  struct Case {
    std::string input;
    bool valid;
    std::string repaired;
  };
  for (const Case& c : {
           Case{"plain", true, "plain"},
           Case{"caf\xc3\xa9 \xf0\x9f\x98\x80", true, "caf\xc3\xa9 \xf0\x9f\x98\x80"},
           Case{"a\xffz", false, "a\xef\xbf\xbdz"},
           Case{"\xc0\xaf", false, "\xef\xbf\xbd"},                  // overlong "/"
           Case{"\xed\xa0\x80", false, "\xef\xbf\xbd"},              // surrogate
           Case{"\xe2\x82", false, "\xef\xbf\xbd"},                  // truncated
           Case{"\xf4\x90\x80\x80", false, "\xef\xbf\xbd"},          // beyond U+10FFFF
       }) {
    EXPECT_EQ(is_valid(c.input), c.valid) << c.input;
    // Each malformed run is expected to collapse into one replacement sequence, whatever its
    // length, rather than one per byte.
    EXPECT_EQ(to_valid(c.input), c.repaired) << c.input;
    // This holds for every case: the output of to_valid must always pass is_valid.
    EXPECT_TRUE(is_valid(to_valid(c.input)));
  }
}

}  // namespace
}  // namespace tarvelo::utf8
