// Helper of bench/bigfile.sh: where the time of one large conversion goes.
// Times the bitmap reader, the JPEG encoder (in strips, into memory) and the
// write of the file apart, RUNS times each, on the threads TARVEX_THREADS
// gives, and prints the median seconds of each step:
//   bigfile_steps RUNS IN.bmp OUT.jpg     ->  "read S  encode S  write S"
// and makes the large bitmaps it is timed on from a smaller one, mirrored
// across (ImageMagick's default limits refuse 100 MP):
//   bigfile_steps tile IN.bmp WIDTH HEIGHT OUT.bmp
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/bmp/bitmap_reader.h"
#include "engine/jpeg/jpeg_bands.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void putLe(std::FILE* out, unsigned value, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>(value >> (8 * i) & 0xFF), out);
}

// A 24-bit bottom-up bitmap of width x height whose pixel (x, y) is the
// source's, the source mirrored at each of its edges.
int tile(const char* source, unsigned width, unsigned height, const char* dest) {
  const tarvex::Bitmap picture = tarvex::readBitmap(source);
  FIBITMAP* dib = picture.get();
  if (!dib || FreeImage_GetBPP(dib) != 24) return std::fprintf(stderr, "need a 24-bit bitmap\n"), 1;
  const unsigned w = FreeImage_GetWidth(dib), h = FreeImage_GetHeight(dib);
  auto mirrored = [](unsigned v, unsigned n) { return (v / n) % 2 ? n - 1 - v % n : v % n; };
  const unsigned pitch = (width * 3 + 3) / 4 * 4;
  std::FILE* out = std::fopen(dest, "wb");
  if (!out) return std::fprintf(stderr, "cannot write %s\n", dest), 1;
  std::fputs("BM", out);
  putLe(out, static_cast<unsigned>(54 + 1ull * pitch * height), 4);
  putLe(out, 0, 4);
  putLe(out, 54, 4);
  for (unsigned v : {40u, width, height}) putLe(out, v, 4);
  putLe(out, 1, 2);
  putLe(out, 24, 2);
  for (unsigned v : {0u, pitch * height, 2835u, 2835u, 0u, 0u}) putLe(out, v, 4);
  std::vector<BYTE> row(pitch, 0);
  for (unsigned y = 0; y < height; ++y) {
    const BYTE* from = FreeImage_GetScanLine(dib, static_cast<int>(mirrored(y, h)));
    for (unsigned x = 0; x < width; ++x) std::copy_n(from + 3 * mirrored(x, w), 3, row.data() + 3 * x);
    std::fwrite(row.data(), 1, pitch, out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "tile")
    return tile(argv[2], static_cast<unsigned>(std::atoi(argv[3])), static_cast<unsigned>(std::atoi(argv[4])), argv[5]);
  if (argc != 4) return std::fprintf(stderr, "usage: bigfile_steps RUNS IN.bmp OUT.jpg\n"), 2;
  const int runs = std::max(1, std::atoi(argv[1]));
  const int flags = 95 | JPEG_SUBSAMPLING_444;
  std::vector<double> read, encode, write;
  tarvex::BandPool pool;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    tarvex::Bitmap picture = tarvex::readBitmap(argv[2]);
    FIBITMAP* dib = picture.get();
    read.push_back(since(start));
    if (!dib) return std::fprintf(stderr, "cannot read %s\n", argv[2]), 1;
    char* bytes = nullptr;
    size_t size = 0;
    std::FILE* memory = open_memstream(&bytes, &size);
    start = Clock::now();
    const bool encoded = tarvex::savesJpegInStrips(dib) && tarvex::writeJpegInStrips(pool, dib, tarvex::librarySaveOptions(flags), memory);
    std::fclose(memory);
    encode.push_back(since(start));
    picture.reset();
    if (!encoded) return std::fprintf(stderr, "the picture is not encoded in strips\n"), 1;
    start = Clock::now();
    std::FILE* out = std::fopen(argv[3], "wb");
    const bool written = out && std::fwrite(bytes, 1, size, out) == size && std::fclose(out) == 0;
    write.push_back(since(start));
    std::free(bytes);
    if (!written) return std::fprintf(stderr, "cannot write %s\n", argv[3]), 1;
  }
  std::printf("read %.4f  encode %.4f  write %.4f\n", median(read), median(encode), median(write));
  return 0;
}
