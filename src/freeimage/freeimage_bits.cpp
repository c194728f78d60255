// FreeImage_Unload, in the place of FreeImage's own (renamed in its object by
// the build, see CMakeLists.txt): it also frees the pixels of the bitmaps
// made by allocateUnfilledBitmap, which FreeImage holds as external bits.
#include "freeimage/freeimage_bits.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

// FreeImage's own, renamed.
extern "C" void DLL_CALLCONV tarvex_freeimage_unload(FIBITMAP* dib);

namespace tarvex {

namespace {

constexpr std::size_t kBitsAlignment = 64;  // FreeImage's own is 16
// A large buffer starts on a large page, so that all of it may lie on them.
constexpr std::size_t kLargePage = 2 << 20;

// The bitmaps with pixels of ours: a few large pictures at a time.
struct OwnedBits {
  std::mutex lock;
  std::vector<std::pair<FIBITMAP*, void*>> bitmaps;
};

OwnedBits& ownedBits() {
  static OwnedBits* owned = new OwnedBits;  // used until the process ends
  return *owned;
}

// The pixels of ours that `dib` holds, taken off the list, or nullptr.
void* takeOwnedBits(FIBITMAP* dib) {
  OwnedBits& owned = ownedBits();
  std::lock_guard<std::mutex> guard(owned.lock);
  auto it = std::find_if(owned.bitmaps.begin(), owned.bitmaps.end(), [dib](const auto& e) { return e.first == dib; });
  if (it == owned.bitmaps.end()) return nullptr;
  void* bits = it->second;
  owned.bitmaps.erase(it);
  return bits;
}

}  // namespace

FIBITMAP* allocateUnfilledBitmap(int width, int height, int bpp, unsigned redMask, unsigned greenMask,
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
  OwnedBits& owned = ownedBits();
  std::lock_guard<std::mutex> guard(owned.lock);
  owned.bitmaps.emplace_back(dib, bits);
  return dib;
}

}  // namespace tarvex

void DLL_CALLCONV FreeImage_Unload(FIBITMAP* dib) {
  void* bits = dib ? tarvex::takeOwnedBits(dib) : nullptr;
  tarvex_freeimage_unload(dib);
  std::free(bits);
}
