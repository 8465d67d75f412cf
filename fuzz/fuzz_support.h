#pragma once
// Shared by the fuzz targets: a check that stops the run with a message (libFuzzer keeps
// the input that did it), and the splitting of one input into the parts a target needs.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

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

}  // namespace tarvelo::fuzz
