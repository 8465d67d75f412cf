// Writes a package type into a built program's bundle-type marker (see
// src/shell/commands/bundle_type.cpp): the package build runs it on the staged program.
//   mark_bundle <program> <type>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  constexpr std::string_view kMarker = "TARVELO_BUNDLE_TYPE_MARKER_UNPACKAGED___";
  if (argc != 3) {
    std::fputs("usage: mark_bundle <program> <type>\n", stderr);
    return 2;
  }
  const std::string_view type = argv[2];
  if (type.empty() || type.size() >= kMarker.size() || type.starts_with("TARVELO")) {
    std::fprintf(stderr, "mark_bundle: unusable type '%s'\n", argv[2]);
    return 2;
  }
  std::string bytes;
  {
    std::ifstream in(argv[1], std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const auto at = bytes.find(kMarker);
  if (at == std::string::npos || bytes.find(kMarker, at + 1) != std::string::npos) {
    std::fprintf(stderr, "mark_bundle: %s does not hold exactly one marker\n", argv[1]);
    return 1;
  }
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), kMarker.size(), '\0');
  std::copy(type.begin(), type.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  // Rewritten in place, so the file keeps its mode.
  std::fstream out(argv[1], std::ios::binary | std::ios::in | std::ios::out);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
