#pragma once
// Reading web-platform-tests' urlpatterntestdata.json, for the tests that run it.

#include <boost/json.hpp>
#include <expected>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "support/patterns/url_pattern.h"

namespace tarvelo::urlpattern {

namespace json = boost::json;

// The data holds JavaScript strings, some with unpaired surrogates. A browser turns those
// into U+FFFD when converting to the pattern API's string type; do the same to the escapes
// before parsing, since the JSON parser refuses them.
inline std::string replace_unpaired_surrogates(const std::string& text) {
  const auto code_unit_at = [&](std::size_t at) -> int {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
    return std::stoi(text.substr(at + 2, 4), nullptr, 16);
  };
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\\') {
      out += text[i++];
      continue;
    }
    const int unit = code_unit_at(i);
    if (unit < 0) {
      out.append(text, i, 2);
      i += 2;
      continue;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const int next = code_unit_at(i + 6);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        out.append(text, i, 12);
        i += 12;
        continue;
      }
    }
    out += (unit >= 0xD800 && unit <= 0xDFFF) ? std::string("\\uFFFD") : text.substr(i, 6);
    i += 6;
  }
  return out;
}

// The cases of the data file, or an empty array when it cannot be read.
inline json::array load_url_pattern_test_data() {
  std::ifstream file(std::string(TARVELO_CONFORMANCE_DIR) + "/urlpatterntestdata.json");
  std::stringstream buffer;
  buffer << file.rdbuf();
  boost::system::error_code error;
  json::value value = json::parse(replace_unpaired_surrogates(buffer.str()), error);
  return (error || !value.is_array()) ? json::array{} : value.as_array();
}

inline Init to_init(const json::object& object) {
  Init init;
  const std::pair<const char*, std::optional<std::string>*> fields[] = {
      {"protocol", &init.protocol}, {"username", &init.username}, {"password", &init.password},
      {"hostname", &init.hostname}, {"port", &init.port},         {"pathname", &init.pathname},
      {"search", &init.search},     {"hash", &init.hash},         {"baseURL", &init.base_url}};
  for (const auto& [key, field] : fields) {
    if (const json::value* v = object.if_contains(key)) *field = std::string(v->as_string());
  }
  return init;
}

inline Options to_options(const json::value& value) {
  Options options;
  if (const json::value* v = value.as_object().if_contains("ignoreCase")) options.ignore_case = v->as_bool();
  return options;
}

// The pattern a case's "pattern" arguments construct. An init together with a separate
// base URL has no form in this API and is refused.
inline std::expected<UrlPattern, std::string> create_from_arguments(const json::array& args) {
  if (args.empty()) return UrlPattern::create(Init{});
  if (args[0].is_string()) {
    std::optional<std::string> base;
    Options options;
    if (args.size() > 1 && args[1].is_string()) base = std::string(args[1].as_string());
    if (args.size() > 1 && args[1].is_object()) options = to_options(args[1]);
    if (args.size() > 2 && args[1].is_string() && args[2].is_object()) options = to_options(args[2]);
    return UrlPattern::create(std::string(args[0].as_string()), base, options);
  }
  if (args.size() > 1 && args[1].is_string()) return std::unexpected("init with a base URL argument");
  return UrlPattern::create(to_init(args[0].as_object()), args.size() > 1 ? to_options(args[1]) : Options{});
}

}  // namespace tarvelo::urlpattern
