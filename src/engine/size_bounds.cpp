#include "engine/size_bounds.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "core/run_state.h"

namespace tarvex {

std::int64_t pixelBudget(std::int64_t loadedPixels) {
  return std::max(kMinPixelBudget, kLoadedPixelsFactor * std::max<std::int64_t>(loadedPixels, 0));
}

std::int64_t runByteBudget(std::int64_t loadedPixels) {
  return pixelBudget(loadedPixels) * kPictureBytesPerPixel + kMarkWorkingBytes;
}

std::int64_t watermarkBytes(std::int64_t loadedPixels, std::int64_t picturePixels) {
  return std::max<std::int64_t>(0, runByteBudget(loadedPixels) - picturePixels * kPictureBytesPerPixel);
}

// FreeImage turns by a multiple of 90 degrees first, then by the rest
// (-45..45) in three shears; the first two shears' pictures can be wider than
// the result, so the canvas takes the widest of them.
PictureSize rotatedCanvas(PictureSize size, int angle) {
  angle = ((angle % 360) + 360) % 360;
  int rest = angle;
  if (angle > 45 && angle <= 135) rest -= 90;
  else if (angle > 135 && angle <= 225) rest -= 180;
  else if (angle > 225 && angle <= 315) rest -= 270;
  else if (angle > 315) rest -= 360;
  if (rest != angle && (angle - rest) % 180 != 0) std::swap(size.width, size.height);
  if (rest == 0) return size;
  const double radians = std::abs(rest) * std::numbers::pi / 180.0;
  const double w = static_cast<double>(size.width), h = static_cast<double>(size.height);
  const auto whole = [](double v) { return static_cast<std::int64_t>(v + 0.5) + 1; };
  const std::int64_t firstShear = size.width + whole(h * std::tan(radians / 2));
  const std::int64_t width = whole(h * std::sin(radians) + w * std::cos(radians));
  const std::int64_t height = whole(w * std::sin(radians) + h * std::cos(radians));
  return {std::max(firstShear, width), height};
}

bool checkOutputSize(FileJob& job, const char* what, PictureSize size) {
  const std::int64_t budget = pixelBudget(job.inputPixels);
  std::string limit;
  if (size.width > kMaxOutputSide || size.height > kMaxOutputSide)
    limit = "more than " + std::to_string(kMaxOutputSide) + " pixels on a side";
  else if (size.width * size.height > budget)
    limit = "more than the " + std::to_string(budget) + " pixels allowed";
  if (limit.empty()) return true;
  noteFailure(job, std::string("the ") + what + " picture would be " + std::to_string(size.width) + " x " +
                       std::to_string(size.height) + " pixels, " + limit);
  return false;
}

}  // namespace tarvex
