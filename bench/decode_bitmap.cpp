// Helper of bench/decode.sh: times the bitmap reader alone, and writes the
// 32-bit bit-field bitmaps it is timed on.
//   decode_bitmap make SOURCE.bmp DEST.bmp rgbx|argb2101010
//   decode_bitmap time RUNS FILE...     median seconds of one read per file
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/bmp/bitmap_reader.h"

namespace {

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}

// The picture of SOURCE as a V4 bitmap with the given channel layout.
int make(const char* source, const char* dest, const std::string& layout) {
  const tarvex::Bitmap bitmap = tarvex::readBitmap(source);
  FIBITMAP* dib = bitmap.get();
  if (!dib || FreeImage_GetBPP(dib) != 24) return std::fprintf(stderr, "need a 24-bit bitmap\n"), 1;
  const bool wide = layout == "argb2101010";
  const std::uint32_t masks[4] = {wide ? 0x3FF00000u : 0xFFu, wide ? 0xFFC00u : 0xFF00u, wide ? 0x3FFu : 0xFF0000u,
                                  wide ? 0xC0000000u : 0u};
  const unsigned w = FreeImage_GetWidth(dib), h = FreeImage_GetHeight(dib);
  std::string header;
  put32(header, 108);
  put32(header, w);
  put32(header, h);
  put32(header, 1 | 32 << 16);
  put32(header, 3);
  put32(header, w * h * 4);
  for (int i = 0; i < 4; ++i) put32(header, i < 2 ? 2835 : 0);
  for (std::uint32_t m : masks) put32(header, m);
  header.resize(108, '\0');
  std::string file = "BM";
  put32(file, 14 + 108 + w * h * 4);
  put32(file, 0);
  put32(file, 14 + 108);
  std::ofstream out(dest, std::ios::binary);
  out << file << header;
  std::vector<char> row(w * 4);
  for (unsigned y = 0; y < h; ++y) {
    const BYTE* in = FreeImage_GetScanLine(dib, static_cast<int>(y));
    for (unsigned x = 0; x < w; ++x) {
      const std::uint32_t r = in[3 * x + FI_RGBA_RED], g = in[3 * x + FI_RGBA_GREEN], b = in[3 * x + FI_RGBA_BLUE];
      const std::uint32_t v = wide ? 0xC0000000u | (r * 1023 / 255) << 20 | (g * 1023 / 255) << 10 | b * 1023 / 255
                                   : r | g << 8 | b << 16;
      std::memcpy(&row[4 * x], &v, 4);
    }
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
  return 0;
}

double readOnce(const char* path) {
  const auto start = std::chrono::steady_clock::now();
  const tarvex::Bitmap dib = tarvex::readBitmap(path);
  const auto end = std::chrono::steady_clock::now();
  if (!dib) std::fprintf(stderr, "cannot read %s\n", path), std::exit(1);
  return std::chrono::duration<double>(end - start).count();
}

// Alternates the files, round after round, so each meets the same machine.
int time(int runs, int count, char** files) {
  std::vector<std::vector<double>> seconds(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) readOnce(files[i]);  // warm the page cache
  for (int round = 0; round < runs; ++round)
    for (int i = 0; i < count; ++i) seconds[static_cast<std::size_t>(i)].push_back(readOnce(files[i]));
  for (int i = 0; i < count; ++i) {
    auto& s = seconds[static_cast<std::size_t>(i)];
    std::sort(s.begin(), s.end());
    std::printf("%s %.5f\n", files[i], s[s.size() / 2]);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  FreeImage_Initialise(FALSE);
  if (argc == 5 && std::string(argv[1]) == "make") return make(argv[2], argv[3], argv[4]);
  if (argc >= 4 && std::string(argv[1]) == "time") return time(std::atoi(argv[2]), argc - 3, argv + 3);
  std::fprintf(stderr, "usage: %s make SOURCE DEST rgbx|argb2101010 | time RUNS FILE...\n", argv[0]);
  return 2;
}
