#pragma once
// Compiled-in assets, stored Brotli-compressed and decompressed when served. Any thread.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/embedded_assets.h"

namespace tarvelo::context {

class Assets {
 public:
  explicit Assets(std::span<const EmbeddedAsset> table) : table_(table) {}

  // The stored (compressed) bytes of an asset, by its key ("/index.html").
  std::optional<std::string_view> compressed(std::string_view key) const;
  // The asset's bytes; nothing when absent or when the stored data does not decode.
  std::optional<std::string> get(std::string_view key) const;
  std::vector<std::string_view> keys() const;

  // Content-security-policy hashes (global and per HTML asset); none in this program.
  std::span<const std::string> global_csp_hashes() const { return {}; }

 private:
  std::span<const EmbeddedAsset> table_;
};

// Decodes a complete Brotli stream.
std::optional<std::string> brotli_decompress(std::string_view compressed);

// The MIME type served for a path, from its extension.
std::string_view mime_type_for(std::string_view path);

}  // namespace tarvelo::context
