#pragma once
// Images kept for pages (menu icons), and the image argument that commands read. Any
// thread: an image never changes once made.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <boost/json/value.hpp>

#include "bridge/host.h"
#include "shell/resources/resource_table.h"
#include "support/json/reader.h"

namespace tarvelo::shell {

// RGBA pixels, 4 bytes each, row by row from the top. The data's length is not checked
// against the size: the image is kept as the page gave it.
class Image final : public Resource {
 public:
  Image(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height)
      : rgba_(std::move(rgba)), width_(width), height_(height) {}
  const std::vector<std::uint8_t>& rgba() const { return rgba_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

 private:
  const std::vector<std::uint8_t> rgba_;
  const std::uint32_t width_;
  const std::uint32_t height_;
};

// An image as a page may pass it: the id of a kept image, raw pixels, or an image file
// (its path, or its encoded bytes), which this program cannot decode.
struct ImageArgument {
  struct Pixels {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
  };
  struct FilePath {
    std::string path;
  };
  struct EncodedBytes {
    std::vector<std::uint8_t> bytes;
  };
  std::variant<ResourceId, Pixels, FilePath, EncodedBytes> value;
};

inline constexpr std::string_view kNoImageVariant = "data did not match any variant of untagged enum JsImage";

// The image an argument stands for: the caller's kept image, or a new one from the
// pixels. A file path or encoded bytes fail with "expected RGBA image data, found a file
// path" / "… raw bytes"; an id that names no image fails with the invalid-id text.
std::expected<std::shared_ptr<Image>, std::string> image_from_argument(const ImageArgument& argument,
                                                                      const ResourceTables& tables,
                                                                      const bridge::WebViewLabels& caller);

}  // namespace tarvelo::shell

namespace tarvelo::json {

// A number, an object with `rgba`, `width` and `height`, a string or an array of bytes;
// anything else fails with kNoImageVariant.
template <>
struct Reader<shell::ImageArgument> {
  static std::expected<shell::ImageArgument, Error> read(const boost::json::value& value);
};

}  // namespace tarvelo::json
