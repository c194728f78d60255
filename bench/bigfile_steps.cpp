// Helper of bench/bigfile.sh: where the time of one large conversion goes.
// Times the bitmap reader, the JPEG encoder (in strips, into memory) and the
// write of the file apart, RUNS times each, on the threads TARVEX_THREADS
// gives, and prints the median seconds of each step:
//   bigfile_steps RUNS IN.bmp OUT.jpg     ->  "read S  encode S  write S"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/bitmap_reader.h"
#include "engine/jpeg_bands.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return std::fprintf(stderr, "usage: bigfile_steps RUNS IN.bmp OUT.jpg\n"), 2;
  const int runs = std::max(1, std::atoi(argv[1]));
  const int flags = 95 | JPEG_SUBSAMPLING_444;
  std::vector<double> read, encode, write;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    FIBITMAP* dib = tarvex::readBitmap(argv[2]);
    read.push_back(since(start));
    if (!dib) return std::fprintf(stderr, "cannot read %s\n", argv[2]), 1;
    char* bytes = nullptr;
    size_t size = 0;
    std::FILE* memory = open_memstream(&bytes, &size);
    start = Clock::now();
    const bool encoded = tarvex::savesJpegInStrips(dib, flags) && tarvex::writeJpegInStrips(dib, flags, memory);
    std::fclose(memory);
    encode.push_back(since(start));
    FreeImage_Unload(dib);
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
