// Draws the default window icon at build time: 32 x 32 RGBA, row order, 4,096 bytes.
// A rounded off-white square, a slanted yellow highlighter stroke and a black check mark.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kSize = 32;
constexpr int kSamples = 4;  // per axis, for anti-aliasing

struct Colour {
  double r, g, b, a;
};

// Projects P onto line AB and clamps t to [0, 1], so points past either end measure to that
// endpoint; A and B must differ, as they do in both calls.
double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
  double dx = bx - ax, dy = by - ay;
  double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Clamping into [8, 24] finds the nearest point of the inner core, which yields a square from 1 to
// 31 with corners of radius 7; for example, (1.5, 1.5) clamps to (8, 8), lies about 9.19 away, and
// is outside.
bool inside_rounded_square(double x, double y) {
  constexpr double lo = 1.0, hi = 31.0, radius = 7.0;
  double cx = std::clamp(x, lo + radius, hi - radius);
  double cy = std::clamp(y, lo + radius, hi - radius);
  return std::hypot(x - cx, y - cy) <= radius;
}

// Paints the layers of one sample point, back to front.
Colour sample(double x, double y) {
  Colour out{0, 0, 0, 0};
  // Source-over blending with straight (non-premultiplied) colour: it blends alpha-weighted
  // colours and divides by the combined alpha; a zero combined alpha leaves out unchanged.
  auto over = [&out](Colour c) {
    double a = c.a + out.a * (1 - c.a);
    if (a == 0) return;
    out.r = (c.r * c.a + out.r * out.a * (1 - c.a)) / a;
    out.g = (c.g * c.a + out.g * out.a * (1 - c.a)) / a;
    out.b = (c.b * c.a + out.b * out.a * (1 - c.a)) / a;
    out.a = a;
  };
  // Points outside the square stay fully transparent.
  if (!inside_rounded_square(x, y)) return out;
  over({0.969, 0.961, 0.937, 1.0});
  // The highlighter: a broad flat-ended stroke rising to the right.
  double along = (x - 16) * 0.866 - (y - 17) * 0.5;
  double across = (x - 16) * 0.5 + (y - 17) * 0.866;
  if (std::abs(along) <= 11.5 && std::abs(across) <= 3.6) over({1.0, 0.82, 0.13, 0.9});
  // The check mark.
  double d = std::min(segment_distance(x, y, 8.5, 16.5, 13.5, 21.5),
                      segment_distance(x, y, 13.5, 21.5, 24.0, 9.5));
  if (d <= 1.6) over({0.07, 0.07, 0.07, 1.0});
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: icon_gen <output.rgba>\n");
    return 2;
  }
  std::array<unsigned char, kSize * kSize * 4> pixels{};
  for (int row = 0; row < kSize; ++row) {
    for (int col = 0; col < kSize; ++col) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          Colour c = sample(col + (sx + 0.5) / kSamples, row + (sy + 0.5) / kSamples);
          // Alpha-weighting keeps transparent samples from darkening the colour; for example, 8
          // opaque samples out of 16 give an alpha of lround(127.5) = 128.
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      }
      unsigned char* px = &pixels[(row * kSize + col) * 4];
      double n = kSamples * kSamples;
      // When no sample is covered, the colour stays 0.
      px[0] = static_cast<unsigned char>(a > 0 ? std::lround(255 * r / a) : 0);
      px[1] = static_cast<unsigned char>(a > 0 ? std::lround(255 * g / a) : 0);
      px[2] = static_cast<unsigned char>(a > 0 ? std::lround(255 * b / a) : 0);
      px[3] = static_cast<unsigned char>(std::lround(255 * a / n));
    }
  }
  std::FILE* file = std::fopen(argv[1], "wb");
  if (!file || std::fwrite(pixels.data(), 1, pixels.size(), file) != pixels.size() || std::fclose(file) != 0) {
    // An open failure, a short write or a close failure exits 1, while wrong usage exits 2.
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
