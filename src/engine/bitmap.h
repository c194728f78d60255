// A FreeImage bitmap with one owner: the pipeline hands it from stage to stage
// by moving it, and whoever holds it last unloads it, and frees the pixels of
// the program's own that it points at (see pool/unfilled_bitmap.h).
#pragma once

#include <FreeImage.h>

#include <cstddef>
#include <cstdlib>
#include <utility>

namespace tarvex {

class Bitmap {
 public:
  Bitmap() = default;
  Bitmap(std::nullptr_t) {}  // lets a failing step say `return nullptr;`
  // Takes ownership of `dib` (may be nullptr), and of `pixels` when given:
  // the buffer of its external bits, freed with std::free after it.
  explicit Bitmap(FIBITMAP* dib, void* pixels = nullptr) : dib_(dib), pixels_(pixels) {}
  Bitmap(Bitmap&& other) noexcept
      : dib_(std::exchange(other.dib_, nullptr)), pixels_(std::exchange(other.pixels_, nullptr)) {}
  Bitmap& operator=(Bitmap&& other) noexcept {
    if (this == &other) return *this;
    reset();
    dib_ = std::exchange(other.dib_, nullptr);
    pixels_ = std::exchange(other.pixels_, nullptr);
    return *this;
  }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  ~Bitmap() { reset(); }

  // The bitmap itself, for FreeImage calls; it stays owned here.
  FIBITMAP* get() const { return dib_; }
  // Unloads the bitmap held (and frees its pixels of ours) and takes
  // ownership of `dib`.
  void reset(FIBITMAP* dib = nullptr) {
    if (dib == dib_) return;
    if (dib_) FreeImage_Unload(dib_);
    std::free(std::exchange(pixels_, nullptr));
    dib_ = dib;
  }
  explicit operator bool() const { return dib_ != nullptr; }
  friend bool operator==(const Bitmap& bitmap, std::nullptr_t) { return bitmap.dib_ == nullptr; }

  // Pixels across, rows and bits per pixel; 0 when there is no bitmap.
  int width() const { return dib_ ? static_cast<int>(FreeImage_GetWidth(dib_)) : 0; }
  int height() const { return dib_ ? static_cast<int>(FreeImage_GetHeight(dib_)) : 0; }
  int depth() const { return dib_ ? static_cast<int>(FreeImage_GetBPP(dib_)) : 0; }

 private:
  FIBITMAP* dib_ = nullptr;
  void* pixels_ = nullptr;
};

}  // namespace tarvex
