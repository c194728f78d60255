// libFuzzer target: any bytes, read as a bitmap file. The reader must reject
// or decode them without a crash, a hang or an allocation out of proportion.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/bmp/bitmap_reader.h"

namespace {

// One in-memory regular file reused for every input, reached by path as the
// program reaches its inputs.
int inputDescriptor() {
  static int fd = memfd_create("tarvex-fuzz-input", MFD_CLOEXEC);
  return fd;
}

bool writeInput(const std::uint8_t* data, std::size_t size) {
  int fd = inputDescriptor();
  if (fd < 0 || ftruncate(fd, 0) != 0) return false;
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!writeInput(data, size)) return 0;
  static const std::string path = "/proc/self/fd/" + std::to_string(inputDescriptor());
  if (const tarvex::Bitmap dib = tarvex::readBitmap(path)) {
    // Touch every row so a short decode shows up under the sanitizers.
    volatile std::uint8_t sink = 0;
    for (int y = 0; y < dib.height(); ++y) sink = sink ^ FreeImage_GetScanLine(dib.get(), y)[0];
  }
  return 0;
}
