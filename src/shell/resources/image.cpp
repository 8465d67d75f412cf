/*
 * Turns the image argument a page passes into a kept image, and reads that argument from JSON. The
 * reader picks the variant by the JSON type alone: number, string, array or object.
 * image_from_argument then resolves the variant: it looks an id up through the caller's tables,
 * makes a new Image from raw pixels, and refuses both file forms.
 */
#include "shell/resources/image.h"

namespace tarvelo::shell {

std::expected<std::shared_ptr<Image>, std::string> image_from_argument(const ImageArgument& argument,
                                                                      const ResourceTables& tables,
                                                                      const bridge::WebViewLabels& caller) {
  using Result = std::expected<std::shared_ptr<Image>, std::string>;
  struct Visitor {
    const ResourceTables& tables;
    const bridge::WebViewLabels& caller;
    // Goes through ResourceTables::get, so a resource of another type under the id fails like a
    // missing one.
    Result operator()(ResourceId id) const { return tables.get<Image>(caller, id); }
    Result operator()(const ImageArgument::Pixels& pixels) const {
      // The pixels are copied into a fresh image that is not stored in any table.
      return std::make_shared<Image>(pixels.rgba, pixels.width, pixels.height);
    }
    Result operator()(const ImageArgument::FilePath&) const {
      return std::unexpected(std::string("expected RGBA image data, found a file path"));
    }
    Result operator()(const ImageArgument::EncodedBytes&) const {
      return std::unexpected(std::string("expected RGBA image data, found raw bytes"));
    }
  };
  return std::visit(Visitor{tables, caller}, argument.value);
}

}  // namespace tarvelo::shell

namespace tarvelo::json {

std::expected<shell::ImageArgument, Error> Reader<shell::ImageArgument>::read(const boost::json::value& value) {
  auto no_variant = [] { return std::unexpected(std::string(shell::kNoImageVariant)); };
  if (value.is_number()) {
    auto id = Reader<shell::ResourceId>::read(value);
    // Any failure to read the number as an id gives the variant text, not the reader's own error.
    if (!id) return no_variant();
    return shell::ImageArgument{*id};
  }
  if (value.is_string()) return shell::ImageArgument{shell::ImageArgument::FilePath{std::string(value.get_string())}};
  if (value.is_array()) {
    auto bytes = Reader<std::vector<std::uint8_t>>::read(value);
    if (!bytes) return no_variant();
    return shell::ImageArgument{shell::ImageArgument::EncodedBytes{std::move(*bytes)}};
  }
  if (value.is_object()) {
    // Like any record read loosely: members other than these three are passed over.
    ObjectReader reader(value.get_object(), {"rgba", "width", "height"});
    shell::ImageArgument::Pixels pixels;
    // Stops at the first of the three fields that fails, in this order.
    if (reader.required("rgba", pixels.rgba) || reader.required("width", pixels.width) ||
        reader.required("height", pixels.height)) {
      return no_variant();
    }
    return shell::ImageArgument{std::move(pixels)};
  }
  return no_variant();
}

}  // namespace tarvelo::json
