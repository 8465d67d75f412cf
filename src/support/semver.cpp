/*
 * Parses semantic version text into Version and formats it back. parse splits off build metadata
 * after the first '+', then the pre-release after the first '-', and checks each as dot-separated
 * identifiers. It then reads the three dot-separated numbers through parse_number. Each error
 * message names the field that failed.
 */
#include "support/semver.h"

#include <charconv>

namespace tarvelo::semver {
namespace {

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

std::expected<std::uint64_t, std::string> parse_number(std::string_view text, const char* what) {
  if (text.empty()) return std::unexpected(std::string("empty ") + what + " version number");
  // Only the number "0" itself may start with a zero, so "01" fails.
  if (text.size() > 1 && text[0] == '0') {
    return std::unexpected(std::string("invalid leading zero in ") + what + " version number");
  }
  std::uint64_t value = 0;
  // A value above the uint64 range and trailing bytes such as the ".4" of "3.4" both give the
  // "unexpected character" message.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) {
    return std::unexpected(std::string("unexpected character in ") + what + " version number");
  }
  return value;
}

// Dot-separated non-empty identifiers; numeric pre-release identifiers have no leading zero.
bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    // An empty identifier, as in "a..b" or a trailing dot, fails.
    if (part.empty()) return false;
    bool numeric = true;
    for (char c : part) {
      if (!is_identifier_char(c)) return false;
      numeric = numeric && c >= '0' && c <= '9';
    }
    // Only all-digit identifiers are checked, so "01" fails as a pre-release while "0a" passes.
    if (numeric_without_leading_zero && numeric && part.size() > 1 && part[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::string Version::to_string() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) text += "-" + pre_release;
  if (!build_metadata.empty()) text += "+" + build_metadata;
  return text;
}

std::expected<Version, std::string> parse(std::string_view text) {
  Version version;
  // Build metadata is split first because it may contain '-', as in "1.0.0+build-5".
  if (auto plus = text.find('+'); plus != text.npos) {
    version.build_metadata = std::string(text.substr(plus + 1));
    if (!valid_identifiers(version.build_metadata, false)) {
      return std::unexpected("invalid build metadata");
    }
    text = text.substr(0, plus);
  }
  // Only the first dash splits, so "1.0.0-alpha-1" gives pre-release "alpha-1".
  if (auto dash = text.find('-'); dash != text.npos) {
    version.pre_release = std::string(text.substr(dash + 1));
    if (!valid_identifiers(version.pre_release, true)) {
      return std::unexpected("invalid pre-release identifier");
    }
    text = text.substr(0, dash);
  }
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  const char* names[] = {"major", "minor", "patch"};
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = i < 2 ? text.find('.') : text.npos;
    if (i < 2 && dot == text.npos) {
      return std::unexpected(std::string("unexpected end of input while parsing ") + names[i] + " version number");
    }
    auto number = parse_number(text.substr(0, dot), names[i]);
    if (!number) return std::unexpected(number.error());
    *fields[i] = *number;
    text = i < 2 ? text.substr(dot + 1) : std::string_view{};
  }
  return version;
}

}  // namespace tarvelo::semver
