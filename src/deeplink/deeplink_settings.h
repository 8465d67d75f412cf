#pragma once
// The deep-link component's settings. Any thread (plain values).

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/value.hpp>

namespace tarvelo::deeplink {

enum class BundleTypeRole { Editor, Viewer, Shell, QLGenerator, None };

struct Protocol {
  std::vector<std::string> schemes;
  std::vector<std::string> domains;
  std::optional<std::string> name;
  BundleTypeRole role = BundleTypeRole::Editor;
};

struct AssociatedDomain {
  std::string host;
  std::vector<std::string> scheme{"https", "http"};
  std::vector<std::string> path;
  std::vector<std::string> path_pattern;
  std::vector<std::string> path_prefix;
  std::vector<std::string> path_suffix;
  bool app_link = true;
};

struct Settings {
  std::vector<Protocol> desktop;  // one object or an array in the JSON form
  std::vector<AssociatedDomain> mobile;
};

// Reads the settings; null reads as the defaults.
std::expected<Settings, std::string> parse_settings(const boost::json::value* settings);

}  // namespace tarvelo::deeplink
