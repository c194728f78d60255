// 16- and 32-bit pictures whose channels are given by bit masks of any width,
// position and order; with an alpha mask, 32-bit with alpha.
#include <bit>
#include <cstring>

#include "engine/bitmap_layout.h"

namespace tarvex {

namespace {

constexpr int kMaxTableBits = 16;  // wider channels are scaled pixel by pixel

struct Channel {
  int shift = 0;
  std::uint32_t mask = 0;          // after the shift
  std::vector<std::uint8_t> scale; // channel value -> 0..255, for up to 16 bits
};

std::uint8_t scaled(std::uint64_t value, std::uint64_t top) {
  return static_cast<std::uint8_t>((2 * value * 255 + top) / (2 * top));
}

// value * 255 / (2^n - 1), rounded to the nearest step.
std::vector<std::uint8_t> scaleTable(int bits) {
  const std::uint32_t top = (1u << bits) - 1;
  std::vector<std::uint8_t> table(top + 1);
  for (std::uint32_t v = 0; v <= top; ++v) table[v] = scaled(v, top);
  return table;
}

Channel channelOf(std::uint32_t mask) {
  Channel c;
  if (mask == 0) {
    c.scale.assign(1, 0);  // a missing colour channel reads as 0
    return c;
  }
  c.shift = std::countr_zero(mask);
  c.mask = mask >> c.shift;
  if (std::popcount(mask) <= kMaxTableBits) c.scale = scaleTable(std::popcount(mask));
  return c;
}

std::uint8_t level(const Channel& c, std::uint32_t pixel) {
  const std::uint32_t value = (pixel >> c.shift) & c.mask;
  return c.scale.empty() ? scaled(value, c.mask) : c.scale[value];
}

struct Channels {
  Channel red, green, blue, alpha;
  explicit Channels(const ChannelMasks& m)
      : red(channelOf(m[0])), green(channelOf(m[1])), blue(channelOf(m[2])), alpha(channelOf(m[3])) {}
};

// One 16-bit row: every word has its colour in a table of all 65536.
template <int OutBytes>
void convertRow16(const std::uint8_t* in, BYTE* out, std::int64_t width, const std::vector<std::uint32_t>& table,
                  std::uint8_t& alphaSeen) {
  for (std::int64_t x = 0; x < width; ++x, out += OutBytes) {
    const std::uint32_t bgra = table[le16(in + 2 * x)];
    std::memcpy(out, &bgra, OutBytes);
    if constexpr (OutBytes == 4) alphaSeen |= out[FI_RGBA_ALPHA];
  }
}

template <int OutBytes>
void convertRow32(const std::uint8_t* in, BYTE* out, std::int64_t width, const Channels& c, std::uint8_t& alphaSeen) {
  for (std::int64_t x = 0; x < width; ++x, out += OutBytes) {
    const std::uint32_t pixel = le32(in + 4 * x);
    out[FI_RGBA_RED] = level(c.red, pixel);
    out[FI_RGBA_GREEN] = level(c.green, pixel);
    out[FI_RGBA_BLUE] = level(c.blue, pixel);
    if constexpr (OutBytes == 4) alphaSeen |= out[FI_RGBA_ALPHA] = level(c.alpha, pixel);
  }
}

std::vector<std::uint32_t> wordTable(const Channels& c) {
  std::vector<std::uint32_t> table(1 << 16);
  for (std::uint32_t w = 0; w < table.size(); ++w) {
    BYTE bgra[4] = {};
    bgra[FI_RGBA_RED] = level(c.red, w);
    bgra[FI_RGBA_GREEN] = level(c.green, w);
    bgra[FI_RGBA_BLUE] = level(c.blue, w);
    bgra[FI_RGBA_ALPHA] = level(c.alpha, w);
    std::memcpy(&table[w], bgra, 4);
  }
  return table;
}

template <int OutBytes>
void convertRows(RowReader& rows, FIBITMAP* dib, const BitmapLayout& layout, std::uint8_t& alphaSeen) {
  const Channels channels(layout.masks);
  std::vector<std::uint32_t> table;
  if (layout.bitCount == 16) table = wordTable(channels);
  while (const std::uint8_t* in = rows.next()) {
    BYTE* out = FreeImage_GetScanLine(dib, rows.scanline());
    if (layout.bitCount == 16) convertRow16<OutBytes>(in, out, layout.width, table, alphaSeen);
    else convertRow32<OutBytes>(in, out, layout.width, channels, alphaSeen);
  }
}

bool contiguous(std::uint32_t mask) {
  const std::uint32_t run = mask >> std::countr_zero(mask);
  return (run & (run + 1)) == 0;
}

}  // namespace

std::string maskProblem(const ChannelMasks& masks, int bitCount) {
  static const char* const kNames[] = {"red", "green", "blue", "alpha"};
  const std::uint64_t pixelBits = bitCount >= 32 ? 0xFFFFFFFFull : (1ull << bitCount) - 1;
  std::uint32_t seen = 0;
  for (std::size_t i = 0; i < masks.size(); ++i) {
    const std::uint32_t m = masks[i];
    if (m == 0) continue;
    const std::string name = kNames[i];
    if (!contiguous(m)) return name + " bit-field mask is not contiguous";
    if (m & ~pixelBits) return name + " bit-field mask lies outside the " + std::to_string(bitCount) + "-bit pixel";
    if (seen & m) return "bit-field masks overlap";
    seen |= m;
  }
  return "";
}

FIBITMAP* decodeBitFields(const InputFile& file, const BitmapLayout& layout, std::string& reason) {
  const bool alpha = layout.masks[3] != 0;
  FIBITMAP* dib = allocatePicture(layout, alpha ? 32 : 24, reason);
  if (!dib) return nullptr;
  RowReader rows(file, layout);
  std::uint8_t alphaSeen = 0;
  if (alpha) convertRows<4>(rows, dib, layout, alphaSeen);
  else convertRows<3>(rows, dib, layout, alphaSeen);
  if (alpha && alphaSeen == 0) makeOpaque(dib);
  return finishRows(dib, rows, reason);
}

}  // namespace tarvex
