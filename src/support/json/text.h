#pragma once
// Reading JSON texts with positions in error messages: "{description} at line {line}
// column {column}", where the column counts the characters of the line read up to and
// including the one where the problem was seen (0 for an empty text). Any thread.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

namespace tarvelo::json {

std::expected<boost::json::value, std::string> parse_text(std::string_view text);

// `description` located just past the first `end` bytes of `text`.
std::string at_position(std::string_view description, std::string_view text, std::size_t end);

// Where the top-level members of an object text end, for locating errors found after
// parsing. Offsets are just past each member's value and just past the closing brace.
struct ObjectLayout {
  struct Member {
    std::string key;
    std::size_t value_end = 0;
  };
  std::vector<Member> members;
  std::size_t end = 0;
};

// Nothing when the text is not a well-formed object.
std::optional<ObjectLayout> object_layout(std::string_view text);

}  // namespace tarvelo::json
