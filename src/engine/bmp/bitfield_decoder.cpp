// 16- and 32-bit pictures whose channels are given by bit masks of any width,
// position and order; with an alpha mask, 32-bit with alpha.
#include <atomic>
#include <bit>
#include <cstring>

#include "engine/bmp/bitmap_layout.h"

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
unsigned convertRow16(const std::uint8_t* in, BYTE* out, std::int64_t width, const std::uint32_t* table) {
  unsigned seen = 0;
  for (std::int64_t x = 0; x < width; ++x, out += OutBytes) {
    const std::uint32_t bgra = table[le16(in + 2 * x)];
    std::memcpy(out, &bgra, OutBytes);
    if constexpr (OutBytes == 4) seen |= out[FI_RGBA_ALPHA];
  }
  return seen;
}

// How the inner loop turns a channel's stored bits into 8 bits, held by value
// so that it stays in registers: a plain shift for channels of exactly 8
// bits, a table lookup for up to 16, the exact division beyond.
struct ShiftLevel {
  int shift;
  std::uint8_t operator()(std::uint32_t pixel) const { return static_cast<std::uint8_t>(pixel >> shift); }
};
struct TableLevel {
  int shift;
  std::uint32_t mask;
  const std::uint8_t* table;
  std::uint8_t operator()(std::uint32_t pixel) const { return table[(pixel >> shift) & mask]; }
};
struct WideLevel {
  const Channel* channel;
  std::uint8_t operator()(std::uint32_t pixel) const { return level(*channel, pixel); }
};

template <int OutBytes, typename Level>
unsigned convertRow32(const std::uint8_t* in, BYTE* out, std::int64_t width, const Level (&c)[4]) {
  const Level red = c[0], green = c[1], blue = c[2], alpha = c[3];
  unsigned seen = 0;
  for (std::int64_t x = 0; x < width; ++x, in += 4, out += OutBytes) {
    std::uint32_t pixel;
    std::memcpy(&pixel, in, 4);  // FreeImage's pixel layout is little-endian too
    out[FI_RGBA_RED] = red(pixel);
    out[FI_RGBA_GREEN] = green(pixel);
    out[FI_RGBA_BLUE] = blue(pixel);
    if constexpr (OutBytes == 4) seen |= out[FI_RGBA_ALPHA] = alpha(pixel);
  }
  return seen;
}

// What the decode found out besides the pixels: whether any alpha is not 0.
struct RowsRead {
  std::string reason;
  bool alphaSeen = false;
};

// Converts every row with `convertRow` (stored row, scanline) -> alpha seen.
template <typename ConvertRow>
RowsRead convertAll(BandPool& pool, const InputFile& file, const BitmapLayout& layout, FIBITMAP* dib, ConvertRow convertRow) {
  std::atomic<unsigned> seen{0};
  RowsRead read;
  read.reason = convertStoredRows(pool, file, layout, dib, [&](const std::uint8_t* in, BYTE* out) { seen |= convertRow(in, out); });
  read.alphaSeen = seen != 0;
  return read;
}

template <int OutBytes, typename Level>
RowsRead convertRows32(BandPool& pool, const InputFile& file, const BitmapLayout& layout, FIBITMAP* dib, const Level (&levels)[4]) {
  const std::int64_t width = layout.width;
  return convertAll(pool, file, layout, dib,
                    [&](const std::uint8_t* in, BYTE* out) { return convertRow32<OutBytes>(in, out, width, levels); });
}

template <int OutBytes>
RowsRead convertRows32(BandPool& pool, const InputFile& file, const BitmapLayout& layout, FIBITMAP* dib, const Channels& c) {
  const Channel* all[4] = {&c.red, &c.green, &c.blue, &c.alpha};
  bool eightBits = true, tables = true;
  for (int i = 0; i < (OutBytes == 4 ? 4 : 3); ++i) {
    eightBits = eightBits && all[i]->mask == 0xFF;
    tables = tables && !all[i]->scale.empty();
  }
  if (eightBits) {
    const ShiftLevel levels[4] = {{c.red.shift}, {c.green.shift}, {c.blue.shift}, {c.alpha.shift}};
    return convertRows32<OutBytes>(pool, file, layout, dib, levels);
  }
  if (tables) {
    TableLevel levels[4];
    for (int i = 0; i < 4; ++i) levels[i] = {all[i]->shift, all[i]->mask, all[i]->scale.data()};
    return convertRows32<OutBytes>(pool, file, layout, dib, levels);
  }
  const WideLevel levels[4] = {{all[0]}, {all[1]}, {all[2]}, {all[3]}};
  return convertRows32<OutBytes>(pool, file, layout, dib, levels);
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
RowsRead convertRows(BandPool& pool, const InputFile& file, const BitmapLayout& layout, FIBITMAP* dib) {
  const Channels channels(layout.masks);
  if (layout.bitCount == 32) return convertRows32<OutBytes>(pool, file, layout, dib, channels);
  const std::vector<std::uint32_t> table = wordTable(channels);
  const std::int64_t width = layout.width;
  return convertAll(pool, file, layout, dib, [&](const std::uint8_t* in, BYTE* out) {
    return convertRow16<OutBytes>(in, out, width, table.data());
  });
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

Bitmap decodeBitFields(BandPool& pool, const InputFile& file, const BitmapLayout& layout, std::string& reason) {
  const bool alpha = layout.masks[3] != 0;
  Bitmap dib = allocatePicture(layout, alpha ? 32 : 24, reason);
  if (!dib) return nullptr;
  const RowsRead read = alpha ? convertRows<4>(pool, file, layout, dib.get()) : convertRows<3>(pool, file, layout, dib.get());
  if (alpha && !read.alphaSeen) makeOpaque(dib.get());
  return unlessRefused(std::move(dib), read.reason);
}

}  // namespace tarvex
