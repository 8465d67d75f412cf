// Writes raw RGBA pixels (row order, 4 bytes a pixel) as a PNG file, for the icon that
// installation puts into the desktop's icon theme.
//   rgba_png <in.rgba> <width> <height> <out.png>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: rgba_png <in.rgba> <width> <height> <out.png>\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<unsigned char> pixels((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(std::strtoul(argv[2], nullptr, 10));
  image.height = static_cast<png_uint_32>(std::strtoul(argv[3], nullptr, 10));
  image.format = PNG_FORMAT_RGBA;
  if (pixels.size() != std::size_t{image.width} * image.height * 4) {
    std::fprintf(stderr, "rgba_png: %s holds %zu bytes, not %u x %u x 4\n", argv[1], pixels.size(), image.width,
                 image.height);
    return 1;
  }
  if (!png_image_write_to_file(&image, argv[4], 0, pixels.data(), 0, nullptr)) {
    std::fprintf(stderr, "rgba_png: %s\n", image.message);
    return 1;
  }
  return 0;
}
