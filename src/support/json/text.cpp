#include "support/json/text.h"

#include <boost/json/error.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/stream_parser.hpp>

namespace tarvelo::json {
namespace {

constexpr std::size_t kMaxDepth = 128;

std::string describe(const boost::system::error_code& ec) {
  if (ec == boost::json::error::incomplete) return "EOF while parsing a value";
  if (ec == boost::json::error::extra_data) return "trailing characters";
  if (ec == boost::json::error::too_deep) return "recursion limit exceeded";
  if (ec == boost::json::error::syntax) return "expected value";
  return ec.message();
}

std::size_t skip_space(std::string_view text, std::size_t i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  return i;
}

// Index just past the string that starts at `i` (a '"').
std::optional<std::size_t> skip_string(std::string_view text, std::size_t i) {
  for (++i; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return std::nullopt;
}

// Index just past the value that starts at `i`.
std::optional<std::size_t> skip_value(std::string_view text, std::size_t i) {
  if (i >= text.size()) return std::nullopt;
  if (text[i] == '"') return skip_string(text, i);
  if (text[i] == '{' || text[i] == '[') {
    int depth = 0;
    for (; i < text.size(); ++i) {
      char c = text[i];
      if (c == '"') {
        auto end = skip_string(text, i);
        if (!end) return std::nullopt;
        i = *end - 1;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) return i + 1;
      }
    }
    return std::nullopt;
  }
  while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']' && text[i] != ' ' &&
         text[i] != '\t' && text[i] != '\n' && text[i] != '\r') {
    ++i;
  }
  return i;
}

}  // namespace

std::string at_position(std::string_view description, std::string_view text, std::size_t end) {
  if (end > text.size()) end = text.size();
  std::size_t line = 1, line_start = 0;
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return std::string(description) + " at line " + std::to_string(line) + " column " + std::to_string(end - line_start);
}

std::expected<boost::json::value, std::string> parse_text(std::string_view text) {
  boost::json::parse_options options;
  options.max_depth = kMaxDepth;
  boost::json::stream_parser parser({}, options);
  boost::system::error_code ec;
  std::size_t consumed = parser.write_some(text.data(), text.size(), ec);
  if (!ec && consumed < text.size()) ec = boost::json::error::extra_data;
  if (ec) {
    // The problem was seen on the character after the last one accepted.
    return std::unexpected(at_position(describe(ec), text, consumed + 1));
  }
  parser.finish(ec);
  if (ec) return std::unexpected(at_position(describe(ec), text, text.size()));
  return parser.release();
}

std::optional<ObjectLayout> object_layout(std::string_view text) {
  ObjectLayout layout;
  std::size_t i = skip_space(text, 0);
  if (i >= text.size() || text[i] != '{') return std::nullopt;
  i = skip_space(text, i + 1);
  if (i < text.size() && text[i] == '}') {
    layout.end = i + 1;
    return layout;
  }
  while (i < text.size()) {
    if (text[i] != '"') return std::nullopt;
    auto key_end = skip_string(text, i);
    if (!key_end) return std::nullopt;
    boost::system::error_code ec;
    boost::json::value key = boost::json::parse(text.substr(i, *key_end - i), ec);
    if (ec || !key.is_string()) return std::nullopt;
    i = skip_space(text, *key_end);
    if (i >= text.size() || text[i] != ':') return std::nullopt;
    i = skip_space(text, i + 1);
    auto value_end = skip_value(text, i);
    if (!value_end) return std::nullopt;
    layout.members.push_back({std::string(key.get_string()), *value_end});
    i = skip_space(text, *value_end);
    if (i < text.size() && text[i] == ',') {
      i = skip_space(text, i + 1);
      continue;
    }
    if (i < text.size() && text[i] == '}') {
      layout.end = i + 1;
      return layout;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace tarvelo::json
