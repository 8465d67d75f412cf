// The accelerator parser. Input: an accelerator text as a page writes it. Properties beyond
// not crashing: a failure says which of the three kinds it is; letter case and spaces
// around the "+" signs change nothing; an accepted shortcut written back in the parser's
// own words reads as the same shortcut.

#include <cctype>
#include <string>

#include "fuzz_support.h"
#include "shell/menu/accelerator.h"

using tarvelo::platform::Accelerator;
using tarvelo::shell::parse_accelerator;

namespace {

// The shortcut as text the parser accepts.
std::string written(const Accelerator& accelerator) {
  std::string out;
  if (accelerator.primary) out += "CmdOrCtrl+";
  if (accelerator.control) out += "Ctrl+";
  if (accelerator.super) out += "Super+";
  if (accelerator.shift) out += "Shift+";
  if (accelerator.alt) out += "Alt+";
  return out + (accelerator.key == "+" ? std::string("Plus") : accelerator.key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(tarvelo::fuzz::as_text(data, size));
  const auto parsed = parse_accelerator(text);

  std::string upper = text;
  std::string spaced;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (char c : text) spaced += c == '+' ? std::string(" + ") : std::string(1, c);
  const auto parsed_upper = parse_accelerator(upper);
  const auto parsed_spaced = parse_accelerator(spaced);
  FUZZ_CHECK(parsed.has_value() == parsed_upper.has_value());
  FUZZ_CHECK(parsed.has_value() == parsed_spaced.has_value());

  if (!parsed) {
    const std::string& error = parsed.error();
    FUZZ_CHECK(error.starts_with("Found empty token while parsing accelerator: ") ||
               error.starts_with("Invalid accelerator format: \"") || error.starts_with("Couldn't recognize \""));
    return 0;
  }
  FUZZ_CHECK(*parsed == *parsed_upper);
  FUZZ_CHECK(*parsed == *parsed_spaced);
  FUZZ_CHECK(!parsed->key.empty());
  const auto again = parse_accelerator(written(*parsed));
  FUZZ_CHECK(again.has_value() && *again == *parsed);
  return 0;
}
