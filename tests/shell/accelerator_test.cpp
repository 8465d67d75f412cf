/*
 * Tests parse_accelerator against two tables. Well-formed texts are turned into a canonical string
 * and compared, and malformed texts are checked for their exact error message.
 */
#include <gtest/gtest.h>

#include "shell/menu/accelerator.h"

namespace tarvelo::shell {
namespace {

// The modifiers are written in a fixed order, Control, Alt, Shift, Super, Primary, then the key,
// so the order in the input doesn't matter. For example, "CmdOrCtrl+Shift+K" becomes
// "Shift+Primary+k".
std::string describe(const platform::Accelerator& a) {
  std::string out;
  if (a.control) out += "Control+";
  if (a.alt) out += "Alt+";
  if (a.shift) out += "Shift+";
  if (a.super) out += "Super+";
  if (a.primary) out += "Primary+";
  return out + a.key;
}

TEST(Accelerator, ModifiersAndKeysInAnyCaseAndSpacing) {
  // CmdOrCtrl maps to Primary, Cmd and Command to Super, and Option to Alt. Repeated aliases of
  // one modifier count once. Letter keys come out lower case, and named keys like "Down", "KeyA",
  // "Num7" and "PLUS" get one spelling each.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"CmdOrCtrl+Shift+K", "Shift+Primary+k"},
      {" shift + alt + k ", "Alt+Shift+k"},
      {"CommandOrControl+Option+Z", "Alt+Primary+z"},
      {"cmdorcontrol+1", "Primary+1"},
      {"Ctrl+Control+,", "Control+,"},
      {"Cmd+Q", "Super+q"},
      {"Super+Command+q", "Super+q"},
      {"F24", "F24"},
      {"alt+f4", "Alt+F4"},
      {"Shift+Space", "Shift+Space"},
      {"CmdOrCtrl+PLUS", "Primary++"},
      {"ctrl+arrowdown", "Control+ArrowDown"},
      {"Down", "ArrowDown"},
      {"Ctrl+PageDown", "Control+PageDown"},
      {"KeyA", "a"},
      {"Num7", "Numpad7"},
      {"Digit0", "0"},
      {"Ctrl+Backquote", "Control+`"},
  };
  for (const auto& [text, expected] : cases) {
    auto parsed = parse_accelerator(text);
    // ASSERT stops the loop before *parsed would be read from a failed result.
    ASSERT_TRUE(parsed.has_value()) << text << ": " << parsed.error();
    EXPECT_EQ(describe(*parsed), expected) << text;
  }
}

TEST(Accelerator, MalformedOnesSayWhy) {
  const std::string format_tail =
      "\", an accelerator should have the modifiers first and only one main key, for example: \"Shift + Alt + K\"";
  // An empty token is reported ahead of any other fault. A modifier after the main key and a
  // second main key are format errors. Function keys outside F1 to F24, a lone modifier and
  // non-ASCII keys are unknown keys.
  const std::pair<std::string_view, std::string> cases[] = {
      {"Ctrl+", "Found empty token while parsing accelerator: Ctrl+"},
      {"Ctrl++", "Found empty token while parsing accelerator: Ctrl++"},
      {"", "Found empty token while parsing accelerator: "},
      {"Shift+ +K", "Found empty token while parsing accelerator: Shift+ +K"},
      {"K+Shift", "Invalid accelerator format: \"K+Shift" + format_tail},
      {"Ctrl+A+B", "Invalid accelerator format: \"Ctrl+A+B" + format_tail},
      {"Ctrl+F25", "Couldn't recognize \"F25\" as a valid accelerator key"},
      {"Ctrl+F0", "Couldn't recognize \"F0\" as a valid accelerator key"},
      {"Shift", "Couldn't recognize \"Shift\" as a valid accelerator key"},
      {"Ctrl+é", "Couldn't recognize \"é\" as a valid accelerator key"},
  };
  for (const auto& [text, expected] : cases) {
    auto parsed = parse_accelerator(text);
    ASSERT_FALSE(parsed.has_value()) << text;
    EXPECT_EQ(parsed.error(), expected);
  }
}

}  // namespace
}  // namespace tarvelo::shell
