/*
 * Parses a shortcut string into a platform::Accelerator. It splits on every "+", trims each token
 * and upper-cases it, then treats all tokens but the last as modifiers and the last as the key.
 * Modifier names set flags, and the key is normalised to the form Accelerator::key uses, such as
 * "a", "F5", "Numpad3" or "ArrowUp". An empty token or an unknown name fails with a message.
 */
#include "shell/menu/accelerator.h"

#include <cctype>
#include <utility>
#include <vector>

namespace tarvelo::shell {
namespace {

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  // The text is not blank here, so find_last_not_of finds a position at or after first; for "  K "
  // first and last are both 2, giving length 1.
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Repeating a modifier just sets its flag again and is not an error.
bool apply_modifier(std::string_view token, platform::Accelerator& accelerator) {
  if (token == "OPTION" || token == "ALT") {
    accelerator.alt = true;
  } else if (token == "CONTROL" || token == "CTRL") {
    accelerator.control = true;
  } else if (token == "SHIFT") {
    accelerator.shift = true;
  } else if (token == "COMMAND" || token == "CMD" || token == "SUPER") {
    accelerator.super = true;
  } else if (token == "COMMANDORCONTROL" || token == "COMMANDORCTRL" || token == "CMDORCTRL" ||
             token == "CMDORCONTROL") {
    // The primary flag is kept separate from super and control.
    accelerator.primary = true;
  } else {
    return false;
  }
  return true;
}

// Key names (upper case) and the key each stands for.
constexpr std::pair<std::string_view, std::string_view> kNamedKeys[] = {
    {"SPACE", "Space"},         {"ENTER", "Enter"},         {"RETURN", "Enter"},
    {"TAB", "Tab"},             {"ESCAPE", "Escape"},       {"ESC", "Escape"},
    {"BACKSPACE", "Backspace"}, {"DELETE", "Delete"},       {"INSERT", "Insert"},
    {"HOME", "Home"},           {"END", "End"},             {"PAGEUP", "PageUp"},
    {"PAGEDOWN", "PageDown"},   {"UP", "ArrowUp"},          {"ARROWUP", "ArrowUp"},
    {"DOWN", "ArrowDown"},      {"ARROWDOWN", "ArrowDown"}, {"LEFT", "ArrowLeft"},
    {"ARROWLEFT", "ArrowLeft"}, {"RIGHT", "ArrowRight"},    {"ARROWRIGHT", "ArrowRight"},
    {"CAPSLOCK", "CapsLock"},   {"NUMLOCK", "NumLock"},     {"SCROLLLOCK", "ScrollLock"},
    {"PRINTSCREEN", "PrintScreen"},
    {"PLUS", "+"},              {"MINUS", "-"},             {"EQUAL", "="},
    {"COMMA", ","},             {"PERIOD", "."},            {"SEMICOLON", ";"},
    {"QUOTE", "'"},             {"BACKQUOTE", "`"},         {"SLASH", "/"},
    {"BACKSLASH", "\\"},        {"BRACKETLEFT", "["},       {"BRACKETRIGHT", "]"},
    {"NUMADD", "NumpadAdd"},    {"NUMPADADD", "NumpadAdd"}, {"NUMSUBTRACT", "NumpadSubtract"},
    {"NUMPADSUBTRACT", "NumpadSubtract"}, {"NUMMULTIPLY", "NumpadMultiply"},
    {"NUMPADMULTIPLY", "NumpadMultiply"}, {"NUMDIVIDE", "NumpadDivide"},
    {"NUMPADDIVIDE", "NumpadDivide"},     {"NUMDECIMAL", "NumpadDecimal"},
    {"NUMPADDECIMAL", "NumpadDecimal"},   {"NUMENTER", "NumpadEnter"},
    {"NUMPADENTER", "NumpadEnter"},
};

// "F1" to "F24" (already upper case); 0 when the token is not one.
int function_key_number(std::string_view token) {
  // Only two or three characters can be a function key, so "F" alone and "F123" are rejected.
  if (token.size() < 2 || token.size() > 3 || token[0] != 'F') return 0;
  int number = 0;
  for (char c : token.substr(1)) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  // Rejects a leading zero such as "F05". For example, "F12" gives 12, while "F25" computes 25 and
  // then yields 0.
  return (token[1] != '0' && number >= 1 && number <= 24) ? number : 0;
}

// `token` in upper case; the key as Accelerator::key names it, or nothing.
std::optional<std::string> key_of(std::string_view token) {
  if (token.size() == 1) {
    const unsigned char c = static_cast<unsigned char>(token[0]);
    // Letters are lower-cased back, so "K" gives "k". Punctuation and digits stay as they are. A
    // space or a non-ASCII byte gives nothing.
    if (std::isalnum(c) || std::ispunct(c)) return std::string(1, static_cast<char>(std::tolower(c)));
    return std::nullopt;
  }
  if (const int number = function_key_number(token)) return "F" + std::to_string(number);
  // KEYA..KEYZ, DIGIT0..DIGIT9, NUM0..NUM9 and NUMPAD0..NUMPAD9.
  const auto suffix_of = [&](std::string_view prefix) -> std::optional<char> {
    if (token.size() != prefix.size() + 1 || !token.starts_with(prefix)) return std::nullopt;
    return token.back();
  };
  // "KEYQ" gives "q"; "KEY" alone fails the size check in suffix_of.
  if (auto letter = suffix_of("KEY"); letter && *letter >= 'A' && *letter <= 'Z') {
    return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(*letter))));
  }
  if (auto digit = suffix_of("DIGIT"); digit && std::isdigit(static_cast<unsigned char>(*digit))) {
    return std::string(1, *digit);
  }
  // Both prefixes are tried with exact lengths, so "NUM7" and "NUMPAD7" both give "Numpad7".
  for (std::string_view prefix : {std::string_view("NUMPAD"), std::string_view("NUM")}) {
    if (auto digit = suffix_of(prefix); digit && std::isdigit(static_cast<unsigned char>(*digit))) {
      return "Numpad" + std::string(1, *digit);
    }
  }
  // Exact names are tried last, after the patterned ones; "NUMENTER" reaches here because it is
  // not a prefix plus one character.
  for (const auto& [name, key] : kNamedKeys) {
    if (name == token) return std::string(key);
  }
  return std::nullopt;
}

}  // namespace

std::expected<platform::Accelerator, std::string> parse_accelerator(std::string_view text) {
  std::vector<std::string_view> tokens;
  for (std::size_t start = 0;;) {
    const std::size_t plus = text.find('+', start);
    // With no "+" left, the token runs to the end of the text. A trailing "+", as in "Ctrl+",
    // leaves an empty last token, so a plus key has to be spelled "Plus".
    const std::string_view token = trim(text.substr(start, plus == std::string_view::npos ? text.npos : plus - start));
    // For example, "Ctrl++K" fails here on the empty middle token.
    if (token.empty()) return std::unexpected("Found empty token while parsing accelerator: " + std::string(text));
    tokens.push_back(token);
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }

  platform::Accelerator accelerator;
  // Every token but the last; a single-token shortcut has no modifiers.
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (!apply_modifier(upper(tokens[i]), accelerator)) {
      return std::unexpected("Invalid accelerator format: \"" + std::string(text) +
                             "\", an accelerator should have the modifiers first and only one main key, for "
                             "example: \"Shift + Alt + K\"");
    }
  }
  // The error quotes the token as written, not upper-cased.
  auto key = key_of(upper(tokens.back()));
  if (!key) {
    return std::unexpected("Couldn't recognize \"" + std::string(tokens.back()) + "\" as a valid accelerator key");
  }
  accelerator.key = std::move(*key);
  return accelerator;
}

}  // namespace tarvelo::shell
