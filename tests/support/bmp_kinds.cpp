#include "support/bmp_kinds.h"

#include <FreeImage.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <map>

#include "engine/bmp/fax_codes.h"

namespace tarvex::test {

namespace {

using Masks = std::array<std::uint32_t, 4>;  // red, green, blue, alpha

void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void padRow(std::string& row) {
  while (row.size() % 4) row += '\0';
}

std::uint32_t argb(int a, int r, int g, int b) {
  return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(r) << 16 |
         static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b);
}

int level(std::uint64_t value, std::uint64_t top) {
  return static_cast<int>(std::lround(static_cast<double>(value) * 255.0 / static_cast<double>(top)));
}

// A smooth ramp of n-bit values over the picture, 0 in the top-left corner
// and the top value in the bottom-right one; `channel` shifts the ramp.
std::uint64_t ramp(int x, int y, int w, int h, int channel, int bits) {
  const std::uint64_t top = bits >= 64 ? ~0ull : (1ull << bits) - 1;
  if (x == 0 && y == 0) return 0;
  if (x == w - 1 && y == h - 1) return top;
  const double t = (3.0 * x + 5.0 * y + 4.0 * channel) / (3.0 * (w - 1) + 5.0 * (h - 1) + 12.0);
  return static_cast<std::uint64_t>(std::clamp(t, 0.0, 1.0) * static_cast<double>(top));
}

BitmapKind kind(std::string name, int width, int height, int depth) {
  BitmapKind k;
  k.name = std::move(name);
  k.width = width;
  k.height = height;
  k.depth = depth;
  k.expected.assign(static_cast<std::size_t>(width) * height, 0);
  return k;
}

std::uint32_t& at(BitmapKind& k, int x, int y) { return k.expected[static_cast<std::size_t>(y) * k.width + x]; }

// Stored rows bottom-up: `row(y)` gives the bytes of picture row y.
std::string bottomUp(int height, const std::function<std::string(int)>& row) {
  std::string data;
  for (int y = height - 1; y >= 0; --y) {
    std::string r = row(y);
    padRow(r);
    data += r;
  }
  return data;
}

// ----------------------------------------------------------- bit fields

struct MaskLayout {
  const char* name;
  int bits;
  Masks masks;
};

// clang-format off
const MaskLayout kMaskLayouts[] = {
  {"16Argb4444",     16, {0x0F00, 0x00F0, 0x000F, 0xF000}},
  {"16Rgb231",       16, {0x0030, 0x000E, 0x0001, 0}},
  {"16Rgb3103",      16, {0xE000, 0x1FF8, 0x0007, 0}},
  {"16Rgba1924",     16, {0x8000, 0x7FC0, 0x0030, 0x000F}},
  {"16Argb1555",     16, {0x7C00, 0x03E0, 0x001F, 0x8000}},
  {"16Bgr565",       16, {0x001F, 0x07E0, 0xF800, 0}},
  {"32Rgbx",         32, {0x000000FF, 0x0000FF00, 0x00FF0000, 0}},
  {"32Rgba",         32, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}},
  {"32RgbTop",       32, {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF}},
  {"32Bgrx",         32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0}},
  {"32Rgb111110",    32, {0xFFE00000, 0x001FFC00, 0x000003FF, 0}},
  {"32Argb2101010",  32, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}},
  {"32Rgb7187",      32, {0x01FC0000, 0x0003FFFF, 0xFE000000, 0}},
  {"32Rgba81284",    32, {0xFF000000, 0x00FFF000, 0x00000FF0, 0x0000000F}},
};
// clang-format on

constexpr int kW = 23, kH = 10;  // odd width: 16-bit rows are padded

BitmapKind bitFieldKind(const MaskLayout& layout, int header, bool alphaStored, bool alphaZero) {
  Masks masks = layout.masks;
  const bool alpha = alphaStored && masks[3] != 0;
  std::string name = std::string(layout.name) + "V" + std::to_string(header) + (alpha ? "Alpha" : "");
  if (alphaZero) name += "Zero";
  BitmapKind k = kind(name, kW, kH, alpha ? 32 : 24);
  std::vector<std::uint32_t> stored(static_cast<std::size_t>(kW) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      std::uint32_t word = 0;
      int levels[4] = {};
      for (int c = 0; c < 4; ++c) {
        if (!masks[c]) continue;
        const int bits = std::popcount(masks[c]);
        std::uint64_t v = ramp(x, y, kW, kH, c, bits);
        if (c == 3) v = alphaZero ? 0 : (1ull << bits) - 1 - v;  // alpha runs the other way
        word |= static_cast<std::uint32_t>(v << std::countr_zero(masks[c]));
        levels[c] = level(v, (1ull << bits) - 1);
      }
      stored[static_cast<std::size_t>(y) * kW + x] = word;
      at(k, x, y) = argb(alpha && !alphaZero ? levels[3] : 255, levels[0], levels[1], levels[2]);
    }
  RawBmp raw;
  raw.headerSize = header;
  raw.width = kW;
  raw.height = kH;
  raw.bitCount = layout.bits;
  raw.compression = header == 40 && alpha ? 6 : 3;
  raw.masks.assign(masks.begin(), masks.begin() + (alpha || header > 40 ? 4 : 3));
  raw.colourSpace = header >= 108 ? 0x73524742 : 0;
  raw.pixels = bottomUp(kH, [&](int y) {
    std::string row;
    for (int x = 0; x < kW; ++x) {
      const std::uint32_t w = stored[static_cast<std::size_t>(y) * kW + x];
      if (layout.bits == 16) put16(row, w);
      else put32(row, w);
    }
    return row;
  });
  k.bytes = rawBmp(raw);
  return k;
}

void addBitFieldKinds(std::vector<BitmapKind>& kinds) {
  for (const MaskLayout& layout : kMaskLayouts) {
    const bool hasAlpha = layout.masks[3] != 0;
    // Without its alpha, 1-5-5-5 is the 5-5-5 that FreeImage reads itself.
    if (layout.bits == 32 || !hasAlpha || layout.masks[0] != 0x7C00) kinds.push_back(bitFieldKind(layout, 40, false, false));
    if (hasAlpha) kinds.push_back(bitFieldKind(layout, 40, true, false));
    for (int header : {56, 108, 124}) kinds.push_back(bitFieldKind(layout, header, true, false));
  }
  kinds.push_back(bitFieldKind(kMaskLayouts[11], 56, true, true));
}

// -------------------------------------------------------- 2 and 64 bits

const std::uint32_t kFourColours[] = {0x102030, 0xF0E0D0, 0x20C040, 0xC02080};

BitmapKind twoBitKind() {
  BitmapKind k = kind("TwoBit", 21, 7, 8);
  auto index = [](int x, int y) { return (x / 3 + y) % 4; };
  for (int y = 0; y < k.height; ++y)
    for (int x = 0; x < k.width; ++x) at(k, x, y) = 0xFF000000 | kFourColours[index(x, y)];
  RawBmp raw;
  raw.width = k.width;
  raw.height = k.height;
  raw.bitCount = 2;
  raw.palette.assign(std::begin(kFourColours), std::end(kFourColours));
  raw.pixels = bottomUp(k.height, [&](int y) {
    std::string row((k.width + 3) / 4, '\0');
    for (int x = 0; x < k.width; ++x) row[x / 4] = static_cast<char>(row[x / 4] | index(x, y) << (6 - 2 * (x % 4)));
    return row;
  });
  k.bytes = rawBmp(raw);
  return k;
}

int srgbLevel(double linear) {
  const double l = std::clamp(linear, 0.0, 1.0);
  const double s = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
  return static_cast<int>(std::lround(s * 255));
}

// Linear light from -0.1 to 1.2 across the picture, stored as s2.13.
BitmapKind wideKind() {
  BitmapKind k = kind("SixtyFourBit", 19, 6, 32);
  k.tolerance = 1;
  auto linear = [&](int x, int y, int c) { return -0.1 + 1.3 * (x + 2.0 * y + c) / (k.width + 2.0 * k.height); };
  auto fixed = [](double v) { return static_cast<std::uint32_t>(static_cast<std::uint16_t>(std::lround(v * 8192))); };
  for (int y = 0; y < k.height; ++y)
    for (int x = 0; x < k.width; ++x) {
      const double a = 1.0 - linear(x, y, 3) / 1.3;
      at(k, x, y) = argb(static_cast<int>(std::lround(std::clamp(std::lround(a * 8192) / 8192.0, 0.0, 1.0) * 255)),
                         srgbLevel(std::lround(linear(x, y, 2) * 8192) / 8192.0),
                         srgbLevel(std::lround(linear(x, y, 1) * 8192) / 8192.0),
                         srgbLevel(std::lround(linear(x, y, 0) * 8192) / 8192.0));
    }
  RawBmp raw;
  raw.width = k.width;
  raw.height = k.height;
  raw.bitCount = 64;
  raw.pixels = bottomUp(k.height, [&](int y) {
    std::string row;
    for (int x = 0; x < k.width; ++x) {
      for (int c = 0; c < 3; ++c) put16(row, fixed(linear(x, y, c)));
      put16(row, fixed(1.0 - linear(x, y, 3) / 1.3));
    }
    return row;
  });
  k.bytes = rawBmp(raw);
  return k;
}

// ---------------------------------------------------------------- RLE24

const std::uint32_t kBlockColours[] = {0xFF0000, 0x00A040, 0x2040FF, 0xFFFF00, 0x808080};

std::string bgr(std::uint32_t rgb) {
  return {static_cast<char>(rgb & 0xFF), static_cast<char>(rgb >> 8 & 0xFF), static_cast<char>(rgb >> 16 & 0xFF)};
}

// Blocks of four equal pixels, and a stretch of different ones at the end
// of each row, so that both kinds of run are written.
BitmapKind rle24Kind(int header) {
  BitmapKind k = kind("Rle24V" + std::to_string(header), 29, 6, 24);
  for (int y = 0; y < k.height; ++y)
    for (int x = 0; x < k.width; ++x)
      at(k, x, y) = 0xFF000000 | (x < 24 ? kBlockColours[(x / 4 + y) % 5] : kBlockColours[(x + y) % 5] ^ 0x0F0F0F);
  std::string data;
  for (int y = k.height - 1; y >= 0; --y) {
    for (int x = 0; x < 24; x += 4) data += std::string{'\x04'} + bgr(at(k, x, y) & 0xFFFFFF);
    data += std::string{'\0', '\x05'};
    for (int x = 24; x < 29; ++x) data += bgr(at(k, x, y) & 0xFFFFFF);
    data += '\0';  // 15 bytes padded to 16
    data += std::string{'\0', '\0'};
  }
  data += std::string{'\0', '\1'};
  RawBmp raw;
  raw.headerSize = header;
  raw.width = k.width;
  raw.height = k.height;
  raw.bitCount = 24;
  raw.compression = 4;
  raw.pixels = data;
  k.bytes = rawBmp(raw);
  return k;
}

// A delta skips pixels, which stay black; the stream ends before the top row.
BitmapKind rle24DeltaKind() {
  BitmapKind k = kind("Rle24Delta", 6, 3, 24);
  for (auto& p : k.expected) p = 0xFF000000;
  for (int x = 0; x < 4; ++x) at(k, x, 2) = 0xFFFF0000;
  for (int x = 4; x < 6; ++x) at(k, x, 1) = 0xFF2040FF;
  RawBmp raw;
  raw.headerSize = 64;
  raw.width = 6;
  raw.height = 3;
  raw.bitCount = 24;
  raw.compression = 4;
  raw.pixels = std::string{'\x04'} + bgr(0xFF0000) + std::string{'\0', '\x02', '\0', '\x01'} + std::string{'\x02'} +
               bgr(0x2040FF) + std::string{'\0', '\1'};
  k.bytes = rawBmp(raw);
  return k;
}

// ----------------------------------------------------------- Huffman 1D

class BitWriter {
 public:
  void put(const char* bits) {
    for (; *bits; ++bits) {
      if (used_ % 8 == 0) bytes_ += '\0';
      if (*bits == '1') bytes_.back() = static_cast<char>(bytes_.back() | 0x80 >> (used_ % 8));
      ++used_;
    }
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::size_t used_ = 0;
};

const char* codeFor(int run, bool black) {
  auto find = [run](const auto& table) -> const char* {
    for (const FaxCode& c : table)
      if (c.run == run) return c.bits;
    return nullptr;
  };
  if (const char* c = black ? find(kFaxBlackCodes) : find(kFaxWhiteCodes)) return c;
  return find(kFaxSharedMakeUp);
}

void putRun(BitWriter& out, int run, bool black) {
  for (; run >= 2560; run -= 2560) out.put(codeFor(2560, black));
  if (run >= 64) out.put(codeFor(run / 64 * 64, black));
  out.put(codeFor(run % 64, black));
}

// Rows of runs of every length class: short, with make-up codes, beyond
// 1728 and 2560 (extended make-up codes), a row starting black.
BitmapKind huffmanKind(bool endOfLines) {
  const int width = endOfLines ? 37 : 2700;
  BitmapKind k = kind(endOfLines ? "Huffman1dWithEol" : "Huffman1d", width, 6, 1);
  const std::uint32_t white = 0xF0E0D0, black = 0x102030;
  std::vector<std::vector<int>> rows = {
    {width}, {0, width}, {1, 2, 3, 4, 5, 6, 7, 9}, {0, 1, 70, 3, width - 74},
    {width / 3, width / 3}, {2, 1, width - 5, 1}};
  BitWriter out;
  for (int y = k.height - 1; y >= 0; --y) {
    if (endOfLines) out.put(y % 2 ? "0000" "000000000001" : "000000000001");
    int x = 0;
    bool isBlack = false;
    for (std::size_t i = 0; x < width; ++i) {
      const int run = i < rows[y].size() ? std::clamp(rows[y][i], 0, width - x) : width - x;
      putRun(out, run, isBlack);
      for (int j = 0; j < run; ++j) at(k, x + j, y) = 0xFF000000 | (isBlack ? black : white);
      x += run;
      isBlack = !isBlack;
    }
  }
  RawBmp raw;
  raw.headerSize = 64;
  raw.width = width;
  raw.height = k.height;
  raw.bitCount = 1;
  raw.compression = 3;
  raw.palette = {white, black};
  raw.pixels = out.bytes();
  k.bytes = rawBmp(raw);
  return k;
}

// ------------------------------------------------------ embedded streams

std::string encode(FIBITMAP* dib, FREE_IMAGE_FORMAT format, int flags) {
  FIMEMORY* memory = FreeImage_OpenMemory();
  FreeImage_SaveToMemory(format, dib, memory, flags);
  BYTE* data = nullptr;
  DWORD size = 0;
  FreeImage_AcquireMemory(memory, &data, &size);
  std::string bytes(reinterpret_cast<const char*>(data), size);
  FreeImage_CloseMemory(memory);
  return bytes;
}

BitmapKind embeddedKind(FREE_IMAGE_FORMAT format, int depth) {
  const bool jpeg = format == FIF_JPEG;
  BitmapKind k = kind(std::string(jpeg ? "EmbeddedJpeg" : "EmbeddedPng") + std::to_string(depth), 24, 16, depth);
  k.tolerance = jpeg ? 8 : 0;
  FIBITMAP* dib = FreeImage_Allocate(k.width, k.height, depth);
  for (int y = 0; y < k.height; ++y) {
    BYTE* line = FreeImage_GetScanLine(dib, k.height - 1 - y);
    for (int x = 0; x < k.width; ++x) {
      const int r = static_cast<int>(ramp(x, y, k.width, k.height, 0, 8)), g = static_cast<int>(ramp(x, y, k.width, k.height, 1, 8));
      const int b = 200 - r / 2, a = depth == 32 ? 255 - g / 2 : 255;
      BYTE* p = line + x * depth / 8;
      p[FI_RGBA_RED] = static_cast<BYTE>(r);
      p[FI_RGBA_GREEN] = static_cast<BYTE>(g);
      p[FI_RGBA_BLUE] = static_cast<BYTE>(b);
      if (depth == 32) p[FI_RGBA_ALPHA] = static_cast<BYTE>(a);
      at(k, x, y) = argb(a, r, g, b);
    }
  }
  RawBmp raw;
  raw.width = k.width;
  raw.height = k.height;
  raw.bitCount = 0;
  raw.compression = jpeg ? 4 : 5;
  raw.pixels = encode(dib, format, jpeg ? JPEG_QUALITYSUPERB | JPEG_SUBSAMPLING_444 : 0);
  FreeImage_Unload(dib);
  k.bytes = rawBmp(raw);
  return k;
}

// ------------------------------------------------------ colour profiles

BitmapKind profileKind(const char* name, int bits, std::size_t profileSize) {
  BitmapKind k = kind(name, 17, 9, bits == 24 ? 24 : 32);
  const Masks rgba{0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
  for (int y = 0; y < k.height; ++y)
    for (int x = 0; x < k.width; ++x)
      at(k, x, y) = argb(bits == 24 ? 255 : 255 - x * 5, static_cast<int>(ramp(x, y, k.width, k.height, 0, 8)),
                         static_cast<int>(ramp(x, y, k.width, k.height, 1, 8)), 90 + y * 10);
  RawBmp raw;
  raw.headerSize = 124;
  raw.width = k.width;
  raw.height = k.height;
  raw.bitCount = bits;
  raw.compression = bits == 24 ? 0 : 3;
  if (bits == 32) raw.masks.assign(rgba.begin(), rgba.end());
  raw.colourSpace = 0x4D424544;  // 'MBED'
  raw.profile = k.profile = iccProfile(profileSize);
  raw.pixels = bottomUp(k.height, [&](int y) {
    std::string row;
    for (int x = 0; x < k.width; ++x) {
      const std::uint32_t c = at(k, x, y);
      if (bits == 24) row += bgr(c & 0xFFFFFF);
      else put32(row, (c >> 16 & 0xFF) | (c >> 8 & 0xFF) << 8 | (c & 0xFF) << 16 | (c >> 24) << 24);
    }
    return row;
  });
  k.bytes = rawBmp(raw);
  return k;
}

}  // namespace

std::string rawBmp(const RawBmp& s) {
  const bool masksAfter = s.headerSize == 40 && (s.compression == 3 || s.compression == 6) && !s.masks.empty();
  std::string info;
  put32(info, static_cast<std::uint32_t>(s.headerSize));
  put32(info, static_cast<std::uint32_t>(s.width));
  put32(info, static_cast<std::uint32_t>(s.height));
  put16(info, 1);
  put16(info, static_cast<std::uint32_t>(s.bitCount));
  put32(info, s.compression);
  put32(info, static_cast<std::uint32_t>(s.pixels.size()));
  put32(info, kKindPelsX);
  put32(info, kKindPelsY);
  put32(info, static_cast<std::uint32_t>(s.palette.size()));
  put32(info, 0);
  if (s.headerSize >= 52 && s.headerSize != 64)
    for (std::size_t i = 0; i < 4; ++i) put32(info, i < s.masks.size() ? s.masks[i] : 0);
  if (s.headerSize >= 108) put32(info, s.colourSpace);
  info.resize(static_cast<std::size_t>(s.headerSize), '\0');
  std::string body = info;
  if (masksAfter)
    for (std::uint32_t m : s.masks) put32(body, m);
  for (std::uint32_t c : s.palette) body += bgr(c) + '\0';
  const std::size_t pixelOffset = 14 + body.size();
  body += s.pixels;
  if (s.headerSize >= 124 && !s.profile.empty()) {
    const std::size_t profileAt = 14 + body.size();
    for (std::size_t i = 0; i < 4; ++i) body[112 + i] = static_cast<char>((profileAt - 14) >> (8 * i));
    for (std::size_t i = 0; i < 4; ++i) body[116 + i] = static_cast<char>(s.profile.size() >> (8 * i));
    body += s.profile;
  }
  std::string file = "BM";
  put32(file, static_cast<std::uint32_t>(14 + body.size()));
  put32(file, 0);
  put32(file, static_cast<std::uint32_t>(pixelOffset));
  return file + body;
}

std::string iccProfile(std::size_t size, const char* colourSpace) {
  std::string p(size, '\0');
  for (std::size_t i = 0; i < 4; ++i) p[i] = static_cast<char>(size >> (24 - 8 * i));
  p.replace(4, 4, "tvx ");
  p[8] = 4;  // version 4.3
  p[9] = 0x30;
  p.replace(12, 4, "mntr");
  p.replace(16, 4, colourSpace);
  p.replace(20, 4, "XYZ ");
  p.replace(36, 4, "acsp");
  for (std::size_t i = 132; i < size; ++i) p[i] = static_cast<char>(i * 7);
  return p;
}

std::vector<BitmapKind> bitmapKinds() {
  static const bool initialised = (FreeImage_Initialise(FALSE), true);  // the encoders are plugins
  (void)initialised;
  std::vector<BitmapKind> kinds;
  addBitFieldKinds(kinds);
  kinds.push_back(twoBitKind());
  kinds.push_back(wideKind());
  kinds.push_back(rle24Kind(64));
  kinds.push_back(rle24Kind(40));
  kinds.push_back(rle24DeltaKind());
  kinds.push_back(huffmanKind(false));
  kinds.push_back(huffmanKind(true));
  kinds.push_back(embeddedKind(FIF_JPEG, 24));
  kinds.push_back(embeddedKind(FIF_PNG, 24));
  kinds.push_back(embeddedKind(FIF_PNG, 32));
  kinds.push_back(profileKind("ProfileV5Rgb24", 24, 600));
  kinds.push_back(profileKind("ProfileV5LargeRgba", 32, 70000));
  return kinds;
}

std::string damagedEmbeddedJpeg(JpegDamage damage) {
  std::string stream;
  for (const BitmapKind& k : bitmapKinds())
    if (k.name == "EmbeddedJpeg24") stream = k.bytes.substr(54);  // after its 54 bytes of headers
  // The tables of so small a picture are most of its stream.
  const std::size_t scan = stream.find("\xFF\xDA");
  const std::size_t half = scan + (stream.size() - scan) / 2;
  RawBmp raw;
  raw.width = damage == JpegDamage::OtherSize ? 4 : 24;
  raw.height = damage == JpegDamage::OtherSize ? 2 : 16;
  raw.bitCount = 0;
  raw.compression = 4;
  raw.pixels = damage == JpegDamage::CutInHalf ? stream.substr(0, half) : stream;
  std::string bytes = rawBmp(raw);
  if (damage == JpegDamage::SizedShort)
    for (int i = 0; i < 4; ++i) bytes[34 + i] = static_cast<char>(half >> (8 * i));
  return bytes;
}

// ------------------------------------------------------------- JPEG

namespace {

// Calls `segment(marker, payload)` for each segment before the scan.
void walkSegments(const std::string& jpeg, const std::function<void(int, const std::string&)>& segment) {
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
    const int marker = static_cast<unsigned char>(jpeg[at + 1]);
    const std::size_t length =
        static_cast<std::size_t>(static_cast<unsigned char>(jpeg[at + 2]) << 8 | static_cast<unsigned char>(jpeg[at + 3]));
    if (marker == 0xDA || length < 2 || at + 2 + length > jpeg.size()) return;
    segment(marker, jpeg.substr(at + 4, length - 2));
    at += 2 + length;
  }
}

}  // namespace

std::string jpegIccProfile(const std::string& jpeg) {
  std::map<int, std::string> chunks;
  walkSegments(jpeg, [&](int marker, const std::string& payload) {
    if (marker == 0xE2 && payload.size() > 14 && payload.compare(0, 12, std::string("ICC_PROFILE\0", 12)) == 0)
      chunks[static_cast<unsigned char>(payload[12])] = payload.substr(14);
  });
  std::string profile;
  for (const auto& [index, chunk] : chunks) profile += chunk;
  return profile;
}

JfifDensity jfifDensity(const std::string& jpeg) {
  JfifDensity d;
  walkSegments(jpeg, [&](int marker, const std::string& p) {
    if (marker != 0xE0 || p.size() < 12 || p.compare(0, 5, std::string("JFIF\0", 5)) != 0) return;
    auto u8 = [&](std::size_t i) { return static_cast<int>(static_cast<unsigned char>(p[i])); };
    d.unit = u8(7);
    d.x = u8(8) << 8 | u8(9);
    d.y = u8(10) << 8 | u8(11);
  });
  return d;
}

}  // namespace tarvex::test
