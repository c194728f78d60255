// 64-bit pictures: blue, green, red and alpha in 16 bits each, fixed point
// with 13 fraction bits in linear light. Colours go through the sRGB curve
// to 8 bits; alpha is kept, in 8 bits.
#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/bmp/bitmap_layout.h"

namespace tarvex {

namespace {

constexpr double kOne = 8192.0;  // 1.0 in s2.13

double linearOf(std::uint16_t stored) { return std::clamp(static_cast<std::int16_t>(stored) / kOne, 0.0, 1.0); }

double srgbOf(double linear) {
  return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

std::uint8_t byteOf(double unit) { return static_cast<std::uint8_t>(std::lround(std::clamp(unit, 0.0, 1.0) * 255.0)); }

struct Curves {
  std::vector<std::uint8_t> colour = std::vector<std::uint8_t>(1 << 16);
  std::vector<std::uint8_t> alpha = std::vector<std::uint8_t>(1 << 16);
  Curves() {
    for (std::uint32_t v = 0; v < colour.size(); ++v) {
      colour[v] = byteOf(srgbOf(linearOf(static_cast<std::uint16_t>(v))));
      alpha[v] = byteOf(linearOf(static_cast<std::uint16_t>(v)));
    }
  }
};

const Curves& curves() {
  static const Curves table;
  return table;
}

}  // namespace

Bitmap decodeWideBgra(BandPool& pool, const InputFile& file, const BitmapLayout& layout, std::string& reason) {
  Bitmap dib = allocatePicture(layout, 32, reason);
  if (!dib) return nullptr;
  const Curves& c = curves();
  const std::int64_t width = layout.width;
  std::atomic<unsigned> alphaSeen{0};
  reason = convertStoredRows(pool, file, layout, dib.get(), [&c, width, &alphaSeen](const std::uint8_t* in, BYTE* out) {
    unsigned seen = 0;
    for (std::int64_t x = 0; x < width; ++x, in += 8, out += 4) {
      out[FI_RGBA_BLUE] = c.colour[le16(in)];
      out[FI_RGBA_GREEN] = c.colour[le16(in + 2)];
      out[FI_RGBA_RED] = c.colour[le16(in + 4)];
      seen |= out[FI_RGBA_ALPHA] = c.alpha[le16(in + 6)];
    }
    alphaSeen |= seen;
  });
  if (alphaSeen == 0) makeOpaque(dib.get());
  return unlessRefused(std::move(dib), reason);
}

}  // namespace tarvex
