// The pixels of ours are FreeImage's external bits: the bitmap only points at
// them, and the Bitmap that holds it frees them after it.
#include "engine/pool/unfilled_bitmap.h"

#include <cstdlib>

namespace tarvex {

namespace {

constexpr std::size_t kBitsAlignment = 64;  // FreeImage's own is 16
// A large buffer starts on a large page, so that all of it may lie on them.
constexpr std::size_t kLargePage = 2 << 20;

}  // namespace

Bitmap allocateUnfilledBitmap(int width, int height, int bpp, unsigned redMask, unsigned greenMask,
                              unsigned blueMask) {
  if (width <= 0 || height <= 0) return nullptr;
  const std::size_t pitch = (static_cast<std::size_t>(width) * static_cast<std::size_t>(bpp) + 31) / 32 * 4;
  const std::size_t used = pitch * static_cast<std::size_t>(height);
  const std::size_t alignment = used >= 4 * kLargePage ? kLargePage : kBitsAlignment;
  const std::size_t bytes = (used + alignment - 1) / alignment * alignment;
  void* bits = std::aligned_alloc(alignment, bytes);
  if (!bits) return nullptr;
  // Without a copy, FreeImage wraps the buffer as the bitmap's external bits.
  FIBITMAP* dib = FreeImage_ConvertFromRawBitsEx(FALSE, static_cast<BYTE*>(bits), FIT_BITMAP, width, height,
                                                 static_cast<int>(pitch), static_cast<unsigned>(bpp), redMask,
                                                 greenMask, blueMask, FALSE);
  if (!dib) {
    std::free(bits);
    return nullptr;
  }
  return Bitmap(dib, bits);
}

}  // namespace tarvex
