#pragma once
// How the program was installed, as the package build recorded it. Any thread.

#include <optional>
#include <string>

namespace tarvelo::shell {

// "deb", "rpm", "appimage", "msi" or "nsis" in a packaged program; none in a plain build.
std::optional<std::string> recorded_bundle_type();

}  // namespace tarvelo::shell
