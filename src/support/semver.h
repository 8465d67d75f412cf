#pragma once
// Semantic versions (semver 2.0.0). Any thread.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tarvelo::semver {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;     // dot-separated identifiers, empty when none
  std::string build_metadata;  // empty when none
  bool operator==(const Version&) const = default;
  std::string to_string() const;
};

// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]"; the error says what is wrong.
std::expected<Version, std::string> parse(std::string_view text);

}  // namespace tarvelo::semver
