#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "core/settings.h"
#include "engine/bands.h"
#include "engine/size_bounds.h"
#include "engine/stages/stages.h"

namespace tarvex {

namespace {
enum SizeUnit : Small { kPixels = 0, kPercent = 1 };
enum ResizeType : Small { kAllImages = 0, kLargeImages = 1 };
enum class Axis { Horizontal, Vertical };

struct ResizeSize {
  int width;
  int height;
};
}  // namespace

// Setting "Image Resize Algorithm" -> FreeImage filter; other values are bicubic.
// clang-format off
constexpr FREE_IMAGE_FILTER kResizeFilters[] = {
  FILTER_BOX,         // 0 "BOX"
  FILTER_BILINEAR,    // 1 "BILINEAR"
  FILTER_BSPLINE,     // 2 "BSPLINE"
  FILTER_BICUBIC,     // 3 "BICUBIC"
  FILTER_CATMULLROM,  // 4 "CATMULLROM"
  FILTER_LANCZOS3,    // 5 "LANCZOS"
};
// clang-format on

static FREE_IMAGE_FILTER resizeFilter(Small algorithm) {
  if (algorithm < 0 || algorithm >= static_cast<Small>(std::size(kResizeFilters))) return FILTER_BICUBIC;
  return kResizeFilters[algorithm];
}

// A target in pixels: `value` itself, or `value` percent of `current` rounded half
// to even. A percentage beyond the int range gives 0, which switches the stage
// off like any other unusable target.
static int targetPixels(int value, Small unit, int current) {
  if (unit == kPixels) return value;
  if (unit != kPercent) return 0;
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
// stays, vertically first otherwise. A pass along one axis treats every row
// (or column) alone, so cutting it into bands and running them on all cores
// gives the very pixels of one FreeImage_Rescale call, several times faster
// on large pictures.

// One pass of `source` along `axis` to `length` pixels, band by band on the
// engine's threads. Empty when a band or the result cannot be made.
static Bitmap rescaleAxis(FIBITMAP* source, Axis axis, int length, FREE_IMAGE_FILTER filter) {
  int width = static_cast<int>(FreeImage_GetWidth(source));
  int height = static_cast<int>(FreeImage_GetHeight(source));
  bool horizontal = axis == Axis::Horizontal;
  int resultWidth = horizontal ? length : width;
  int resultHeight = horizontal ? height : length;
  Bitmap result(FreeImage_Allocate(resultWidth, resultHeight, FreeImage_GetBPP(source),
                                   FreeImage_GetRedMask(source), FreeImage_GetGreenMask(source),
                                   FreeImage_GetBlueMask(source)));
  if (!result) return nullptr;
  // Bands run across the pass: rows for a horizontal pass, columns for a
  // vertical one. Many more bands than threads keep few pieces alive at once.
  int across = horizontal ? height : width;
  bool done = forEachBand(across, [&](int start, int end) {
    Bitmap piece(horizontal
        ? FreeImage_RescaleRect(source, length, end - start, 0, start, width, end, filter, FI_RESCALE_OMIT_METADATA)
        : FreeImage_RescaleRect(source, end - start, length, start, 0, end, height, filter, FI_RESCALE_OMIT_METADATA));
    return piece && FreeImage_Paste(result.get(), piece.get(), horizontal ? 0 : start, horizontal ? start : 0, 256);
  });
  if (done) return result;
  return nullptr;
}

static int sizeAlong(const Bitmap& image, Axis axis) {
  return axis == Axis::Horizontal ? image.width() : image.height();
}

// FreeImage_Rescale, with large 24- and 32-bit pictures done in bands on every
// core. Each pass frees the bitmap it read at once, so no more than two
// pictures (and a few bands) are alive together.
static Bitmap rescale(Bitmap image, int width, int height, FREE_IMAGE_FILTER filter) {
  int depth = image.depth();
  bool banded = worthBands(image.get()) && (depth == 24 || depth == 32);
  if (!banded) return Bitmap(FreeImage_Rescale(image.get(), width, height, filter));
  bool widthFirst = width <= sizeAlong(image, Axis::Horizontal);
  const Axis order[2] = {widthFirst ? Axis::Horizontal : Axis::Vertical,
                         widthFirst ? Axis::Vertical : Axis::Horizontal};
  for (Axis axis : order) {
    int length = axis == Axis::Horizontal ? width : height;
    if (length == sizeAlong(image, axis)) continue;
    Bitmap next = rescaleAxis(image.get(), axis, length, filter);
    if (next) FreeImage_CloneMetadata(next.get(), image.get());
    image = std::move(next);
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
  ResizeSize target{targetPixels(s.imageWidth, s.imageWidthUnit, width),
                    targetPixels(s.imageHeight, s.imageHeightUnit, height)};
  if (target.width <= 0 || target.height <= 0) return image;
  if (target.width == width && target.height == height) return image;
  if (s.imageResizeType == kLargeImages && width < target.width && height < target.height) return image;
  ResizeSize final = s.keepAspectRatio ? keepAspect(width, height, target) : target;
  if (!checkOutputSize(context.job, "resized", {final.width, final.height})) return nullptr;
  return rescale(std::move(image), final.width, final.height, resizeFilter(s.imageResizeAlgorithm));
}

}  // namespace tarvex
