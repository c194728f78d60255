#include "engine/stages/shear_turn.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/bands.h"

namespace tarvex {

namespace {

// A shear moves each line (a row, or a column) of the source by a whole
// offset and blends each pixel with its neighbour by a fraction: FreeImage's
// skew, which carries what a pixel gives to its neighbour along the line.
// Lines are independent, so each band takes its own; the offsets are worked
// out first, in FreeImage's order (its running sums are not products).
struct Skew {
  int offset;
  double weight;
};

Skew skewOf(double shift) {
  const int whole = static_cast<int>(std::floor(shift));
  return {whole, shift - static_cast<double>(whole)};
}

// One line: `count` source pixels from `from` (a pixel every `fromStep`
// bytes) into `length` pixels at `to` (every `toStep` bytes), which hold
// zeros on entry as FreeImage's cleared bitmaps do.
void skewLine(const BYTE* from, size_t fromStep, int count, BYTE* to, size_t toStep, int length, int bytes, Skew skew,
              const BYTE* background) {
  BYTE source[4], left[4], oldLeft[4];
  for (int k = 0; k < skew.offset && k < length; ++k) std::memcpy(to + size_t(k) * toStep, background, size_t(bytes));
  std::memcpy(oldLeft, background, size_t(bytes));
  for (int i = 0; i < count; ++i, from += fromStep) {
    std::memcpy(source, from, size_t(bytes));
    for (int c = 0; c < bytes; ++c)
      left[c] = static_cast<BYTE>(background[c] + (source[c] - background[c]) * skew.weight + 0.5);
    const int at = i + skew.offset;
    if (at >= 0 && at < length) {
      for (int c = 0; c < bytes; ++c) source[c] = static_cast<BYTE>(source[c] - (left[c] - oldLeft[c]));
      std::memcpy(to + size_t(at) * toStep, source, size_t(bytes));
    }
    std::memcpy(oldLeft, left, size_t(bytes));
  }
  const int at = count + skew.offset;
  if (at < 0 || at >= length) return;
  std::memcpy(to + size_t(at) * toStep, oldLeft, size_t(bytes));
  for (int k = at + 1; k < length; ++k) std::memcpy(to + size_t(k) * toStep, background, size_t(bytes));
}

// A cleared bitmap of FreeImage's default header, cleared by the bands that
// write it rather than on one thread first.
Bitmap allocateSheared(FIBITMAP* like, unsigned width, unsigned height) {
  return Bitmap(allocateForBands(static_cast<int>(width), static_cast<int>(height),
                                 static_cast<int>(FreeImage_GetBPP(like))));
}

// Every row of `to` is row y of `from` skewed by skews[y].
bool skewRows(FIBITMAP* from, FIBITMAP* to, const std::vector<Skew>& skews, const BYTE* background) {
  const int bytes = static_cast<int>(FreeImage_GetBPP(from) / 8);
  const int count = static_cast<int>(FreeImage_GetWidth(from)), length = static_cast<int>(FreeImage_GetWidth(to));
  const size_t pitch = FreeImage_GetPitch(to);
  return forEachBand(static_cast<int>(FreeImage_GetHeight(to)), [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      BYTE* row = FreeImage_GetScanLine(to, y);
      std::memset(row, 0, pitch);
      skewLine(FreeImage_GetScanLine(from, y), size_t(bytes), count, row, size_t(bytes), length, bytes,
               skews[size_t(y)], background);
    }
    return true;
  });
}

// Every column of `to` is column x of `from` skewed by skews[x].
bool skewColumns(FIBITMAP* from, FIBITMAP* to, const std::vector<Skew>& skews, const BYTE* background) {
  const int bytes = static_cast<int>(FreeImage_GetBPP(from) / 8);
  const int count = static_cast<int>(FreeImage_GetHeight(from)), length = static_cast<int>(FreeImage_GetHeight(to));
  const size_t fromPitch = FreeImage_GetPitch(from), toPitch = FreeImage_GetPitch(to);
  // The rows first cleared in bands of their own, as FreeImage's allocation is.
  bool ok = forEachBand(length, [&](int first, int end) {
    for (int y = first; y < end; ++y) std::memset(FreeImage_GetScanLine(to, y), 0, toPitch);
    return true;
  });
  return ok && forEachPiece(static_cast<int>(FreeImage_GetWidth(to)), [&](int first, int end) {
    for (int x = first; x < end; ++x)
      skewLine(FreeImage_GetBits(from) + size_t(x) * size_t(bytes), fromPitch, count,
               FreeImage_GetBits(to) + size_t(x) * size_t(bytes), toPitch, length, bytes, skews[size_t(x)],
               background);
    return true;
  });
}

// FreeImage's three shears of `image` by `angle` in (-45, 45] degrees
// (clockwise in its bottom-up rows).
Bitmap shear45(FIBITMAP* image, double angle, const BYTE* background) {
  constexpr double kPi = 3.1415926535897932384626433832795;
  const double radians = angle * kPi / double(180);
  const double sine = std::sin(radians), tangent = std::tan(radians / 2);
  const unsigned width = FreeImage_GetWidth(image), height = FreeImage_GetHeight(image);

  const unsigned width1 = width + unsigned(double(height) * std::fabs(tangent) + 0.5);
  std::vector<Skew> skews(height);
  for (unsigned u = 0; u < height; ++u)
    skews[u] = skewOf(tangent >= 0 ? (u + 0.5) * tangent : (double(u) - height + 0.5) * tangent);
  Bitmap first = allocateSheared(image, width1, height);
  if (!first || !skewRows(image, first.get(), skews, background)) return nullptr;

  const unsigned height2 = unsigned(double(width) * std::fabs(sine) + double(height) * std::cos(radians) + 0.5) + 1;
  skews.resize(width1);
  double offset = sine > 0 ? (width - 1.0) * sine : -sine * (double(width) - width1);
  for (unsigned u = 0; u < width1; ++u, offset -= sine) skews[u] = skewOf(offset);
  Bitmap second = allocateSheared(image, width1, height2);
  if (!second || !skewColumns(first.get(), second.get(), skews, background)) return nullptr;
  first.reset();

  const unsigned width3 = unsigned(double(height) * std::fabs(sine) + double(width) * std::cos(radians) + 0.5) + 1;
  skews.resize(height2);
  offset = sine >= 0 ? (width - 1.0) * sine * -tangent : tangent * ((width - 1.0) * -sine + (1.0 - height2));
  for (unsigned u = 0; u < height2; ++u, offset += tangent) skews[u] = skewOf(offset);
  Bitmap third = allocateSheared(image, width3, height2);
  if (!third || !skewRows(second.get(), third.get(), skews, background)) return nullptr;
  return third;
}

}  // namespace

Bitmap shearTurn(FIBITMAP* image, int angle, const RGBQUAD& background) {
  const unsigned bpp = image ? FreeImage_GetBPP(image) : 0;
  if (FreeImage_GetImageType(image) != FIT_BITMAP || (bpp != 24 && bpp != 32)) return nullptr;
  // FreeImage turns the other way in its bottom-up rows, first by a quarter
  // turn when that leaves less than 45 degrees for the shears.
  double rest = -static_cast<double>(angle);
  while (rest >= 360) rest -= 360;
  while (rest < 0) rest += 360;
  Bitmap turned;
  FIBITMAP* source = image;
  for (int quarter : {90, 180, 270}) {
    if (rest > quarter - 45 && rest <= quarter + 45) {
      // Its turn by `quarter` in its own rows is FreeImage_Rotate's by 360 - quarter.
      turned = turnQuarter(image, 360 - quarter);
      if (!turned) return nullptr;
      source = turned.get();
      rest -= quarter;
    }
  }
  BYTE colour[4];
  std::memcpy(colour, &background, sizeof colour);
  Bitmap result = rest == 0 ? (turned ? std::move(turned) : Bitmap(FreeImage_Clone(image)))
                            : shear45(source, rest, colour);
  if (result) FreeImage_CloneMetadata(result.get(), image);
  return result;
}

}  // namespace tarvex
