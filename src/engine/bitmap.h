// A FreeImage bitmap with one owner: the pipeline hands it from stage to stage
// by moving it, and whoever holds it last unloads it.
#pragma once

#include <FreeImage.h>

#include <cstddef>
#include <utility>

namespace tarvex {

class Bitmap {
 public:
  Bitmap() = default;
  Bitmap(std::nullptr_t) {}  // lets a failing step say `return nullptr;`
  // Takes ownership of `dib` (may be nullptr).
  explicit Bitmap(FIBITMAP* dib) : dib_(dib) {}
  Bitmap(Bitmap&& other) noexcept : dib_(other.release()) {}
  Bitmap& operator=(Bitmap&& other) noexcept {
    reset(other.release());
    return *this;
  }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  ~Bitmap() { reset(); }

  // The bitmap itself, for FreeImage calls; it stays owned here.
  FIBITMAP* get() const { return dib_; }
  // Gives up ownership: the caller unloads what is returned.
  FIBITMAP* release() { return std::exchange(dib_, nullptr); }
  // Unloads the bitmap held and takes ownership of `dib`.
  void reset(FIBITMAP* dib = nullptr) {
    if (dib == dib_) return;
    if (dib_) FreeImage_Unload(dib_);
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
};

}  // namespace tarvex
