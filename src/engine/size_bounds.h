// Bounds on the pictures the options ask for (rotation, resize), beside the
// reader's bounds on what a file asks for. Sizes are worked out in 64 bits and
// checked before FreeImage is called, so no option value can make it allocate
// gigabytes or overflow its own 32-bit sums.
#pragma once

#include <cstdint>

namespace tarvex {

struct FileJob;

// clang-format off
inline constexpr std::int64_t kMaxOutputSide      = 65500;        // the largest JPEG side, as for input
inline constexpr std::int64_t kMinPixelBudget     = 256'000'000;  // about 770 MB at 24 bits
inline constexpr std::int64_t kLoadedPixelsFactor = 2;            // a large bitmap may still be rotated
inline constexpr std::int64_t kPictureBytesPerPixel = 3;          // the stages' 24-bit picture
inline constexpr std::int64_t kMarkWorkingBytes   = 128ll << 20;  // the watermark beside the largest picture
// clang-format on

struct PictureSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// The most pixels a stage may make from a loaded picture of `loadedPixels`.
std::int64_t pixelBudget(std::int64_t loadedPixels);

// The one figure that bounds what a file's conversion holds at once, in
// bytes: its picture at 24 bits (at most the pixel budget) and the
// watermark's rasters beside it.
std::int64_t runByteBudget(std::int64_t loadedPixels);

// The bytes the watermark may hold beside a picture of `picturePixels`: what
// the run's figure leaves.
std::int64_t watermarkBytes(std::int64_t loadedPixels, std::int64_t picturePixels);

// The canvas FreeImage_Rotate uses for `size` turned by `angle` degrees (0..359),
// its largest intermediate picture included.
PictureSize rotatedCanvas(PictureSize size, int angle);

// True when `size` is within the bounds for the run's loaded picture
// (run.inputPixels); otherwise notes the failure ("the `what` picture would
// be ...") and returns false.
bool checkOutputSize(FileJob& job, const char* what, PictureSize size);

}  // namespace tarvex
