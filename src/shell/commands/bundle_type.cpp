#include "shell/commands/bundle_type.h"

#include <array>
#include <string_view>

namespace tarvelo::shell {
namespace {

// A fixed-width text in the program's read-only data. The package build finds it in the
// staged program and writes the package's type over it, padded with NULs
// (tools/mark_bundle.cpp). Volatile, so the compiler neither folds nor drops it.
[[gnu::used]] volatile const char kBundleTypeMarker[] = "TARVELO_BUNDLE_TYPE_MARKER_UNPACKAGED___";

}  // namespace

std::optional<std::string> recorded_bundle_type() {
  std::string text;
  for (std::size_t i = 0; i + 1 < sizeof kBundleTypeMarker && kBundleTypeMarker[i] != '\0'; ++i) {
    text.push_back(kBundleTypeMarker[i]);
  }
  constexpr std::array<std::string_view, 5> kKnown = {"deb", "rpm", "appimage", "msi", "nsis"};
  for (std::string_view known : kKnown) {
    if (text == known) return text;
  }
  return std::nullopt;
}

}  // namespace tarvelo::shell
