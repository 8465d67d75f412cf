/*
 * Looks up compiled-in assets by key in a generated table and decodes their Brotli data on demand,
 * with a MIME-type lookup by file extension for serving them. Assets holds only a view of the
 * table, so each get decompresses afresh and nothing is cached.
 */
#include "context/assets.h"

#include <algorithm>
#include <array>

#include <brotli/decode.h>

namespace tarvelo::context {

// Linear scan in table order, so with duplicate paths the first entry wins; the match is exact and
// case-sensitive, so the key needs its leading slash.
std::optional<std::string_view> Assets::compressed(std::string_view key) const {
  for (const EmbeddedAsset& asset : table_) {
    if (asset.path == key) return asset.compressed;
  }
  return std::nullopt;
}

std::optional<std::string> Assets::get(std::string_view key) const {
  auto data = compressed(key);
  if (!data) return std::nullopt;
  return brotli_decompress(*data);
}

// Views into the table's own strings, in table order.
std::vector<std::string_view> Assets::keys() const {
  std::vector<std::string_view> out;
  for (const EmbeddedAsset& asset : table_) out.push_back(asset.path);
  return out;
}

// Streams through a 16 KiB buffer, appending each filled part, until the decoder stops asking for
// more output room. Success needs both a finished stream and every input byte consumed: truncated
// data ends with the decoder wanting more input, and bytes after the stream's end leave
// available_in nonzero, and either case gives nothing.
std::optional<std::string> brotli_decompress(std::string_view compressed) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::string out;
  std::array<std::uint8_t, 16384> buffer;
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
  std::size_t available_in = compressed.size();
  BrotliDecoderResult result;
  do {
    std::uint8_t* next_out = buffer.data();
    std::size_t available_out = buffer.size();
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  return out;
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html"},        {"htm", "text/html"},          {"js", "text/javascript"},
      {"mjs", "text/javascript"},   {"css", "text/css"},           {"json", "application/json"},
      {"svg", "image/svg+xml"},     {"png", "image/png"},          {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},       {"gif", "image/gif"},          {"webp", "image/webp"},
      {"ico", "image/vnd.microsoft.icon"}, {"woff", "font/woff"},  {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},          {"otf", "font/otf"},           {"txt", "text/plain"},
      {"wasm", "application/wasm"}, {"map", "application/json"},   {"xml", "application/xml"},
  };
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  // A dot before the last slash belongs to a directory name, so "/v1.2/readme" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  // Lower-cased so "/logo.PNG" gives "image/png"; a trailing dot leaves an empty extension that
  // matches nothing.
  std::string extension(path.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& [ext, type] : kTypes) {
    if (ext == extension) return type;
  }
  return "application/octet-stream";
}

}  // namespace tarvelo::context
