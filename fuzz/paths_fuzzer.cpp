// Path computations on page-given paths. Properties: `normalize` is idempotent; `confine`
// never leaves its folder (no root, no ".." name) and is idempotent.

#include "fuzz_support.h"
#include "support/paths/paths.h"

namespace paths = tarvelo::paths;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view path = tarvelo::fuzz::as_text(data, size);

  std::string normal = paths::normalize(path);
  FUZZ_CHECK(paths::normalize(normal) == normal);
  std::string lexical = paths::normalize_lexically(path);
  FUZZ_CHECK(paths::normalize_lexically(lexical) == lexical);
  FUZZ_CHECK(paths::is_absolute(lexical) == paths::split(path).root);

  std::string confined = paths::confine(path);
  FUZZ_CHECK(!paths::is_absolute(confined));
  paths::Components parts = paths::split(confined);
  FUZZ_CHECK(!parts.root);
  for (std::string_view name : parts.names) FUZZ_CHECK(name != "..");
  FUZZ_CHECK(paths::confine(confined) == confined);

  // A path without a parent has no last name either; a last name holds no separator.
  auto base = paths::basename(path, std::nullopt);
  if (base) FUZZ_CHECK(base->find('/') == std::string::npos);
  if (!paths::dirname(path)) FUZZ_CHECK(!base);
  return 0;
}
