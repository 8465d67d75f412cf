#pragma once
// Shared by the fuzz targets: a check that stops the run with a message (libFuzzer keeps
// the input that did it), and the splitting of one input into the parts a target needs.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include <boost/json/value.hpp>

namespace tarvelo::fuzz {

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, what);
  std::abort();
}

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::tarvelo::fuzz::fail(#condition, __FILE__, __LINE__))

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Takes the text up to the next `separator` (or the end) from the front of `input`.
inline std::string_view take_until(std::string_view& input, char separator) {
  std::size_t at = input.find(separator);
  std::string_view part = input.substr(0, at);
  input.remove_prefix(at == std::string_view::npos ? input.size() : at + 1);
  return part;
}

// Whether `written` is `original` as a page's JSON.parse sees it after the program wrote it
// out: numbers are compared by value (the writer gives 2.0 as "2", as JavaScript does), and
// a number that JSON cannot carry is written as null.
inline bool same_for_page(const boost::json::value& original, const boost::json::value& written) {
  if (original.is_double() && !std::isfinite(original.get_double())) return written.is_null();
  if (original.is_number() && written.is_number()) {
    if (!original.is_double() && !written.is_double()) return original == written;
    return original.to_number<double>() == written.to_number<double>();
  }
  if (original.kind() != written.kind()) return false;
  if (original.is_array()) {
    const auto& a = original.get_array();
    const auto& b = written.get_array();
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_for_page(a[i], b[i])) return false;
    }
    return true;
  }
  if (original.is_object()) {
    const auto& a = original.get_object();
    const auto& b = written.get_object();
    if (a.size() != b.size()) return false;
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
      if (ia->key() != ib->key() || !same_for_page(ia->value(), ib->value())) return false;
    }
    return true;
  }
  return original == written;
}

}  // namespace tarvelo::fuzz
