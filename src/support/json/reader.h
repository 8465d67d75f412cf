#pragma once
// Typed reading of JSON values with precise error texts, shared by everything that
// takes structured input (window settings, plugin settings, command arguments). Any thread.
//
// Texts follow one vocabulary: "invalid type: {found}, expected {wanted}", "invalid value:
// {found}, expected {wanted}", "unknown variant `{name}`, expected {list}", "unknown field
// `{name}`, expected {list}", "missing field `{name}`", "invalid length {n}, expected {wanted}".

#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/json/value.hpp>

namespace tarvelo::json {

using Error = std::string;

// "boolean `true`", "integer `5`", "floating point `1.5`", "string \"x\"", "sequence",
// "map", "null": how a value is named in error texts.
std::string describe(const boost::json::value& value);

Error invalid_type(const boost::json::value& found, std::string_view expected);
Error invalid_value(std::string_view found, std::string_view expected);
Error unknown_variant(std::string_view name, std::span<const std::string_view> expected);
Error unknown_field(std::string_view name, std::span<const std::string_view> expected);
Error missing_field(std::string_view name);
Error invalid_length(std::size_t length, std::string_view expected);

// Reader<T>::read(value) -> std::expected<T, Error>. Specialised below for the basic
// types; callers add their own for records and enumerations.
template <class T, class = void>
struct Reader;

template <class T>
std::expected<T, Error> read(const boost::json::value& value) {
  return Reader<T>::read(value);
}

template <>
struct Reader<bool> {
  static std::expected<bool, Error> read(const boost::json::value& value);
};

template <>
struct Reader<std::string> {
  static std::expected<std::string, Error> read(const boost::json::value& value);
};

template <>
struct Reader<double> {
  static std::expected<double, Error> read(const boost::json::value& value);
};

template <>
struct Reader<boost::json::value> {
  static std::expected<boost::json::value, Error> read(const boost::json::value& value) {
    return value;
  }
};

// Integers: any JSON number without a fractional part that fits the type.
std::expected<std::int64_t, Error> read_integer(const boost::json::value& value, std::int64_t min,
                                                std::uint64_t max, std::string_view type_name);

template <class T>
struct Reader<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static std::expected<T, Error> read(const boost::json::value& value) {
    constexpr std::string_view name = std::is_signed_v<T>
        ? (sizeof(T) == 1 ? "i8" : sizeof(T) == 2 ? "i16" : sizeof(T) == 4 ? "i32" : "i64")
        : (sizeof(T) == 1 ? "u8" : sizeof(T) == 2 ? "u16" : sizeof(T) == 4 ? "u32" : "u64");
    auto result = read_integer(value, static_cast<std::int64_t>(std::numeric_limits<T>::min()),
                               static_cast<std::uint64_t>(std::numeric_limits<T>::max()), name);
    if (!result) return std::unexpected(std::move(result.error()));
    return static_cast<T>(*result);
  }
};

// null reads as absent.
template <class T>
struct Reader<std::optional<T>> {
  static std::expected<std::optional<T>, Error> read(const boost::json::value& value) {
    if (value.is_null()) return std::optional<T>{};
    auto inner = Reader<T>::read(value);
    if (!inner) return std::unexpected(std::move(inner.error()));
    return std::optional<T>{std::move(*inner)};
  }
};

template <class T>
struct Reader<std::vector<T>> {
  static std::expected<std::vector<T>, Error> read(const boost::json::value& value) {
    if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<T> out;
    out.reserve(value.get_array().size());
    for (const auto& item : value.get_array()) {
      auto element = Reader<T>::read(item);
      if (!element) return std::unexpected(std::move(element.error()));
      out.push_back(std::move(*element));
    }
    return out;
  }
};

// Enumerations written as strings: a table of (name, value) in declaration order.
template <class E>
std::expected<E, Error> read_variant(const boost::json::value& value,
                                     std::span<const std::pair<std::string_view, E>> variants) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  std::string_view text = value.get_string();
  for (const auto& [name, variant] : variants) {
    if (name == text) return variant;
  }
  std::vector<std::string_view> names;
  for (const auto& entry : variants) names.push_back(entry.first);
  return std::unexpected(unknown_variant(text, names));
}

// Reads the members of a JSON object into typed fields; unknown members are errors.
// Each call answers the error text, or nothing on success.
class ObjectReader {
 public:
  ObjectReader(const boost::json::object& object, std::vector<std::string_view> known)
      : object_(object), known_(std::move(known)) {}

  template <class T>
  std::optional<Error> required(std::string_view key, T& out) const {
    auto it = object_.find(key);
    if (it == object_.end()) return missing_field(key);
    return assign(it->value(), out);
  }

  // Absent members keep the field's current value. `alias` is a second accepted name.
  template <class T>
  std::optional<Error> optional(std::string_view key, T& out, std::string_view alias = {}) const {
    auto it = object_.find(key);
    if (it == object_.end() && !alias.empty()) it = object_.find(alias);
    if (it == object_.end()) return std::nullopt;
    return assign(it->value(), out);
  }

  std::optional<Error> unknown() const {
    for (const auto& member : object_) {
      bool known = false;
      for (std::string_view name : known_) known = known || name == member.key();
      if (!known) return unknown_field(member.key(), known_);
    }
    return std::nullopt;
  }

 private:
  template <class T>
  static std::optional<Error> assign(const boost::json::value& value, T& out) {
    auto result = Reader<T>::read(value);
    if (!result) return std::move(result.error());
    out = std::move(*result);
    return std::nullopt;
  }

  const boost::json::object& object_;
  std::vector<std::string_view> known_;
};

}  // namespace tarvelo::json
