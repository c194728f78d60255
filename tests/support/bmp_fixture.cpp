#include "support/bmp_fixture.h"

#include <cstring>
#include <fstream>
#include <sstream>

namespace tarvex::test {

namespace {

void appendLe16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void appendLe32(std::string& out, std::uint32_t v) {
  appendLe16(out, v & 0xFFFF);
  appendLe16(out, v >> 16);
}

bool isCore(const BmpSpec& s) { return s.headerSize == 12; }
bool isOs2v2(const BmpSpec& s) {
  return s.headerSize >= 16 && s.headerSize <= 64 && s.headerSize != 40 && s.headerSize != 52 &&
         s.headerSize != 56;
}

int fullPalette(const BmpSpec& s) { return s.bitCount <= 8 ? 1 << s.bitCount : 0; }
int paletteCount(const BmpSpec& s) {
  int full = fullPalette(s);
  return s.paletteEntries > 0 && s.paletteEntries < full ? s.paletteEntries : full;
}

std::uint32_t compressionCode(const BmpSpec& s) {
  switch (s.compression) {
    case BmpCompression::Rle8: return 1;
    case BmpCompression::Rle4: return 2;
    case BmpCompression::BitFields: return 3;
    default: return 0;
  }
}

bool masksInHeader(const BmpSpec& s) { return s.headerSize >= 52 && !isOs2v2(s); }
bool masksAfterHeader(const BmpSpec& s) {
  return s.headerSize == 40 && s.compression == BmpCompression::BitFields;
}

std::uint32_t pack(std::uint32_t channel, std::uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  int bits = 0;
  while (shift + bits < 32 && ((mask >> (shift + bits)) & 1)) ++bits;
  std::uint32_t value = bits >= 8 ? channel << (bits - 8) : channel >> (8 - bits);
  return (value << shift) & mask;
}

std::uint32_t packPixel(std::uint32_t argb, const BmpMasks& m) {
  return pack((argb >> 16) & 0xFF, m.red) | pack((argb >> 8) & 0xFF, m.green) |
         pack(argb & 0xFF, m.blue) | pack(argb >> 24, m.alpha);
}

BmpMasks effectiveMasks(const BmpSpec& s) {
  if (s.compression == BmpCompression::BitFields) return s.masks;
  return s.bitCount == 16 ? kMasks555 : kMasksBgra;
}

std::string rowBytes(const BmpSpec& s, int y) {
  std::string row;
  int x = 0;
  if (s.bitCount <= 8) {
    unsigned acc = 0;
    int used = 0;
    for (; x < s.width; ++x) {
      acc = (acc << s.bitCount) | (bmpPixel(s, x, y) & ((1u << s.bitCount) - 1));
      used += s.bitCount;
      if (used == 8) {
        row += static_cast<char>(acc);
        acc = 0;
        used = 0;
      }
    }
    if (used) row += static_cast<char>(acc << (8 - used));
  } else {
    BmpMasks masks = effectiveMasks(s);
    for (; x < s.width; ++x) {
      std::uint32_t argb = bmpPixel(s, x, y);
      if (s.bitCount == 16) {
        appendLe16(row, packPixel(argb, masks));
      } else if (s.bitCount == 24) {
        row += static_cast<char>(argb & 0xFF);
        row += static_cast<char>((argb >> 8) & 0xFF);
        row += static_cast<char>((argb >> 16) & 0xFF);
      } else {
        appendLe32(row, packPixel(argb, masks));
      }
    }
  }
  while (row.size() % 4) row += '\0';
  return row;
}

// Runs of equal pixels become encoded runs, other stretches of three or more
// become absolute runs: what ordinary encoders write.
std::string rleRow(const BmpSpec& s, int y) {
  const bool four = s.compression == BmpCompression::Rle4;
  std::string out;
  int x = 0;
  while (x < s.width) {
    std::uint32_t v = bmpPixel(s, x, y);
    int run = 1;
    while (x + run < s.width && run < 255 && bmpPixel(s, x + run, y) == v) ++run;
    if (run >= 2) {
      out += static_cast<char>(run);
      out += static_cast<char>(four ? (v << 4) | v : v);
      x += run;
      continue;
    }
    int lit = 1;
    while (x + lit < s.width && lit < 255 &&
           !(x + lit + 1 < s.width && bmpPixel(s, x + lit, y) == bmpPixel(s, x + lit + 1, y)))
      ++lit;
    if (lit < 3) {
      out += '\1';
      out += static_cast<char>(four ? (v << 4) : v);
      x += 1;
      continue;
    }
    std::string body;
    for (int i = 0; i < lit; ++i) {
      std::uint32_t p = bmpPixel(s, x + i, y);
      if (!four) body += static_cast<char>(p);
      else if (i % 2 == 0) body += static_cast<char>(p << 4);
      else body.back() = static_cast<char>(body.back() | p);
    }
    while (body.size() % 2) body += '\0';
    out += '\0';
    out += static_cast<char>(lit);
    out += body;
    x += lit;
  }
  return out;
}

std::string infoHeader(const BmpSpec& s, std::uint32_t imageSize) {
  std::string h;
  appendLe32(h, static_cast<std::uint32_t>(s.headerSize));
  if (isCore(s)) {
    appendLe16(h, static_cast<std::uint32_t>(s.width));
    appendLe16(h, static_cast<std::uint32_t>(s.height));
    appendLe16(h, 1);
    appendLe16(h, static_cast<std::uint32_t>(s.bitCount));
    return h;
  }
  appendLe32(h, static_cast<std::uint32_t>(s.width));
  appendLe32(h, static_cast<std::uint32_t>(s.topDown ? -s.height : s.height));
  appendLe16(h, 1);
  appendLe16(h, static_cast<std::uint32_t>(s.bitCount));
  appendLe32(h, compressionCode(s));
  appendLe32(h, imageSize);
  appendLe32(h, 2835);  // 72 dpi
  appendLe32(h, 2835);
  appendLe32(h, s.bitCount <= 8 ? static_cast<std::uint32_t>(paletteCount(s)) : 0);
  appendLe32(h, 0);
  if (masksInHeader(s)) {
    BmpMasks m = s.compression == BmpCompression::BitFields ? s.masks : BmpMasks{0, 0, 0, 0};
    appendLe32(h, m.red);
    appendLe32(h, m.green);
    appendLe32(h, m.blue);
    if (s.headerSize >= 56) appendLe32(h, m.alpha);
    if (s.headerSize >= 108) appendLe32(h, 0x73524742);  // 'sRGB'
  }
  h.resize(static_cast<std::size_t>(s.headerSize), '\0');  // OS/2 2.x and V4/V5 tails: zero
  return h;
}

}  // namespace

std::uint32_t bmpPaletteColour(int index) {
  auto i = static_cast<std::uint32_t>(index);
  return ((i * 67 + 13) & 0xFF) << 16 | ((i * 29 + 101) & 0xFF) << 8 | ((255 - i * 3) & 0xFF);
}

std::uint32_t bmpPixel(const BmpSpec& s, int x, int y) {
  if (s.pixel) return s.pixel(x, y);
  if (s.bitCount <= 8) {
    // Pairs of equal pixels give the RLE encoder both kinds of run.
    auto v = static_cast<std::uint32_t>((x / 2) * 3 + y * 5);
    return v % static_cast<std::uint32_t>(paletteCount(s));
  }
  auto ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
  std::uint32_t alpha = s.bitCount == 32 ? 255 - ((ux + uy) % 4) * 60 : 255;
  return alpha << 24 | ((ux * 37 + uy * 11) & 0xFF) << 16 | ((ux * 5 + uy * 53) & 0xFF) << 8 |
         (((ux ^ uy) * 29) & 0xFF);
}

std::string bmpPixelData(const BmpSpec& s) {
  if (s.pixelData) return *s.pixelData;
  std::string data;
  if (s.compression == BmpCompression::Rle8 || s.compression == BmpCompression::Rle4) {
    for (int y = s.height - 1; y >= 0; --y) {
      data += rleRow(s, y);
      if (y > 0 || s.rleFinalEndOfLine) data += std::string("\0\0", 2);
    }
    data += std::string("\0\1", 2);
    return data;
  }
  for (int i = 0; i < s.height; ++i) data += rowBytes(s, s.topDown ? i : s.height - 1 - i);
  return data;
}

std::string makeBmp(const BmpSpec& s) {
  std::string pixels = bmpPixelData(s);
  std::string body = infoHeader(s, static_cast<std::uint32_t>(pixels.size()));
  if (masksAfterHeader(s)) {
    appendLe32(body, s.masks.red);
    appendLe32(body, s.masks.green);
    appendLe32(body, s.masks.blue);
  }
  for (int i = 0; i < paletteCount(s); ++i) {
    std::uint32_t c = bmpPaletteColour(i);
    body += static_cast<char>(c & 0xFF);
    body += static_cast<char>((c >> 8) & 0xFF);
    body += static_cast<char>((c >> 16) & 0xFF);
    if (!isCore(s)) body += '\0';
  }
  std::string file = "BM";
  auto offset = static_cast<std::uint32_t>(14 + body.size());
  appendLe32(file, static_cast<std::uint32_t>(offset + pixels.size()));
  appendLe32(file, 0);
  appendLe32(file, offset);
  return file + body + pixels;
}

void writeBmp(const std::filesystem::path& path, const BmpSpec& spec) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string bytes = makeBmp(spec);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void writeNoiseBmp(const std::filesystem::path& path, int width, int height) {
  BmpSpec spec;
  spec.width = width;
  spec.height = height;
  spec.pixelData = "";
  std::string head = makeBmp(spec);
  const std::size_t rowSize = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  const auto pixelBytes = static_cast<std::uint32_t>(rowSize * static_cast<std::size_t>(height));
  putLe32(head, kBmpFileSizeAt, static_cast<std::uint32_t>(head.size()) + pixelBytes);
  putLe32(head, kBmpImageSizeAt, pixelBytes);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  std::string row(rowSize + 8, '\0');
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (int y = 0; y < height; ++y) {
    for (std::size_t at = 0; at < rowSize; at += 8) {
      // xorshift64*: cheap, and random enough that no block codes small.
      state ^= state >> 12;
      state ^= state << 25;
      state ^= state >> 27;
      const std::uint64_t bits = state * 0x2545F4914F6CDD1Du;
      std::memcpy(&row[at], &bits, 8);
    }
    out.write(row.data(), static_cast<std::streamsize>(rowSize));
  }
}

void putLe16(std::string& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

void putLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
  putLe16(bytes, at, static_cast<std::uint16_t>(value & 0xFFFF));
  putLe16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

namespace {

std::string at(int x, int y, const std::string& what) {
  std::ostringstream s;
  s << what << " differs at (" << x << ", " << y << ")";
  return s.str();
}

std::string comparePalette(FIBITMAP* dib, const BmpSpec& s) {
  const RGBQUAD* pal = FreeImage_GetPalette(dib);
  if (!pal) return "no palette";
  for (int i = 0; i < paletteCount(s); ++i) {
    std::uint32_t c = bmpPaletteColour(i);
    if (pal[i].rgbRed != ((c >> 16) & 0xFF) || pal[i].rgbGreen != ((c >> 8) & 0xFF) ||
        pal[i].rgbBlue != (c & 0xFF))
      return "palette entry " + std::to_string(i) + " differs";
  }
  return "";
}

std::string comparePixel(FIBITMAP* dib, const BmpSpec& s, int x, int y) {
  const BYTE* line = FreeImage_GetScanLine(dib, s.height - 1 - y);
  std::uint32_t want = bmpPixel(s, x, y);
  if (s.bitCount <= 8) {
    BYTE index = 0;
    FreeImage_GetPixelIndex(dib, static_cast<unsigned>(x), static_cast<unsigned>(s.height - 1 - y), &index);
    return index == want ? "" : at(x, y, "index");
  }
  if (s.bitCount == 16) {
    std::uint32_t got = line[2 * x] | line[2 * x + 1] << 8;
    return got == packPixel(want, effectiveMasks(s)) ? "" : at(x, y, "16-bit word");
  }
  int n = s.bitCount / 8;
  const BYTE* p = line + n * x;
  std::uint32_t got = p[0] | p[1] << 8 | p[2] << 16;
  std::uint32_t expect = want & 0xFFFFFF;
  if (n == 4) {
    got |= static_cast<std::uint32_t>(p[3]) << 24;
    expect = packPixel(want, effectiveMasks(s));
  }
  return got == expect ? "" : at(x, y, "colour");
}

}  // namespace

std::string comparePicture(FIBITMAP* dib, const BmpSpec& s) {
  if (!dib) return "no bitmap";
  if (FreeImage_GetWidth(dib) != static_cast<unsigned>(s.width) ||
      FreeImage_GetHeight(dib) != static_cast<unsigned>(s.height))
    return "size differs";
  if (FreeImage_GetBPP(dib) != static_cast<unsigned>(s.bitCount)) return "depth differs";
  if (s.bitCount <= 8) {
    std::string why = comparePalette(dib, s);
    if (!why.empty()) return why;
  }
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      std::string why = comparePixel(dib, s, x, y);
      if (!why.empty()) return why;
    }
  return "";
}

}  // namespace tarvex::test
