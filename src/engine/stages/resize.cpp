#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "core/settings.h"
#include "engine/stages/resample.h"
#include "engine/size_bounds.h"
#include "engine/stages/stages.h"

namespace tarvex {

namespace {

struct ResizeSize {
  int width;
  int height;
};
}  // namespace

// The image library's filter of "Image Resize Algorithm"; a value no choice has is bicubic.
static FREE_IMAGE_FILTER resizeFilter(const ConversionSettings& s) {
  const SettingChoice* choice = findChoice(*settingOf(&ConversionSettings::imageResizeAlgorithm), s.imageResizeAlgorithm);
  return choice ? static_cast<FREE_IMAGE_FILTER>(choice->libraryFlag) : FILTER_BICUBIC;
}

// A target in pixels: `value` itself, or `value` percent of `current` rounded half
// to even. A percentage beyond the int range gives 0, which switches the stage
// off like any other unusable target.
static int targetPixels(int value, SizeUnit unit, int current) {
  if (unit == SizeUnit::Pixels) return value;
  if (unit != SizeUnit::Percent) return 0;
  double pixels = std::nearbyint(value / 100.0 * current);
  if (!(pixels > 0 && pixels <= std::numeric_limits<int>::max())) return 0;
  return static_cast<int>(pixels);
}

// Round half away from zero of a single-precision quotient, as the aspect
// ratio rule asks. A very long, thin picture would round its short side to 0,
// which FreeImage refuses: it keeps at least one pixel instead.
static int roundedQuotient(int target, float ratio) {
  float quotient = static_cast<float>(target) / ratio;
  long rounded = std::lround(quotient);
  return static_cast<int>(std::clamp<long>(rounded, 1, std::numeric_limits<int>::max()));
}

// Keeps the proportions of width x height and honours only the target of the
// longer side (width when the picture is square).
static ResizeSize keepAspect(int width, int height, ResizeSize target) {
  if (width >= height) {
    float ratio = static_cast<float>(width) / static_cast<float>(height);
    return {target.width, roundedQuotient(target.width, ratio)};
  }
  float ratio = static_cast<float>(height) / static_cast<float>(width);
  return {roundedQuotient(target.height, ratio), target.height};
}

// FreeImage filters in two passes, each along one axis, and rounds to the
// bitmap's own depth in between: horizontally first when the width shrinks or
// stays, vertically first otherwise. 24- and 32-bit pictures make each pass
// here (engine/stages/resample.h), the very pixels of one FreeImage_Rescale
// call, in bands on all cores; when both axes change the two passes are one,
// with no picture in between.
static Bitmap rescale(BandPool& pool, Bitmap image, int width, int height, FREE_IMAGE_FILTER filter) {
  int depth = image.depth();
  if (FreeImage_GetImageType(image.get()) != FIT_BITMAP || (depth != 24 && depth != 32))
    return Bitmap(FreeImage_Rescale(image.get(), width, height, filter));
  if (width != image.width() && height != image.height()) return resample(pool, image.get(), width, height, filter);
  bool widthFirst = width <= image.width();
  const Axis order[2] = {widthFirst ? Axis::Horizontal : Axis::Vertical,
                         widthFirst ? Axis::Vertical : Axis::Horizontal};
  for (Axis axis : order) {
    const bool horizontal = axis == Axis::Horizontal;
    int length = horizontal ? width : height;
    if (length == (horizontal ? image.width() : image.height())) continue;
    image = resampleAxis(pool, image.get(), axis, length, filter);
    if (!image) return nullptr;
  }
  return image;
}

// Resize stage: scales the rotated image to the targets of the settings.
// Unusable targets (zero, negative), an unchanged size and, with
// "LARGEIMAGES", a picture smaller than the target both ways leave it alone.
Bitmap resizeStage(Bitmap image, const StageContext& context) {
  const ConversionSettings& s = context.settings;
  if (!image || !s.doImageResize) return image;
  int width = image.width();
  int height = image.height();
  ResizeSize target{targetPixels(s.imageWidth, s.widthUnit(), width),
                    targetPixels(s.imageHeight, s.heightUnit(), height)};
  if (target.width <= 0 || target.height <= 0) return image;
  if (target.width == width && target.height == height) return image;
  if (s.resizeType() == ResizeType::LargeImages && width < target.width && height < target.height) return image;
  ResizeSize final = s.keepAspectRatio ? keepAspect(width, height, target) : target;
  if (!checkOutputSize(context.job, "resized", {final.width, final.height})) return nullptr;
  return rescale(context.pool(), std::move(image), final.width, final.height, resizeFilter(s));
}

}  // namespace tarvex
