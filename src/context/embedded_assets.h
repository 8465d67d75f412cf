#pragma once
// The table of compiled-in assets, generated at build time. Any thread.

#include <span>
#include <string_view>

namespace tarvelo::context {

struct EmbeddedAsset {
  std::string_view path;        // "/index.html"
  std::string_view compressed;  // Brotli data
};

std::span<const EmbeddedAsset> embedded_assets();

}  // namespace tarvelo::context
