/*
 * Checks is_valid_label. Letters and digits of any script, the marks - / : _, and the empty string
 * pass; spaces, dots, emoji, tabs, other punctuation and the byte \xff, which is never valid
 * UTF-8, fail.
 */
#include <gtest/gtest.h>

#include "shell/application.h"

namespace tarvelo::shell {
namespace {

TEST(Labels, LettersDigitsOfAnyScriptAndFourMarks) {
  for (const char* valid : {"main", "", "a-b/c:d_e", "Ünïcödé", "窗口", "٣"}) EXPECT_TRUE(is_valid_label(valid)) << valid;
  for (const char* invalid : {"with space", "dot.ted", "emoji😀", "tab\t", "a*b", "\xff"}) {
    EXPECT_FALSE(is_valid_label(invalid)) << invalid;
  }
}

}  // namespace
}  // namespace tarvelo::shell
