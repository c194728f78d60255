#include "engine/stages/shear_turn.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/pool/bands.h"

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

// One row: `count` source pixels from `from` into `length` pixels at `to`,
// moved by the skew's offset, the gap before and after it the background.
// Each pixel gives its neighbour along the line its blend with the
// background by the skew's weight (`left`, worked out for every sample
// first, each alone, so that the compiler vectorises it); each written pixel
// is its own value less what it gives plus what its neighbour gave it, in
// bytes, as FreeImage's skew does. `pattern` holds the background repeated.
template <int kBytes>
void skewRow(const BYTE* from, int count, BYTE* to, int length, Skew skew, const BYTE* pattern, BYTE* left) {
  const int samples = count * kBytes;
  for (int k = 0; k < samples; ++k)
    left[k] = static_cast<BYTE>(pattern[k] + (from[k] - pattern[k]) * skew.weight + 0.5);
  const int before = std::min(std::max(skew.offset, 0), length);
  std::memcpy(to, pattern, size_t(before) * kBytes);
  const int firstPixel = std::max(0, -skew.offset), endPixel = std::min(count, length - skew.offset);
  for (int k = firstPixel * kBytes; k < endPixel * kBytes; ++k) {
    const BYTE given = k >= kBytes ? left[k - kBytes] : pattern[k];
    to[k + skew.offset * kBytes] = static_cast<BYTE>(from[k] - (left[k] - given));
  }
  const int at = count + skew.offset;
  // A row moved wholly off the left keeps the zeros of a cleared bitmap.
  if (at < 0) std::memset(to, 0, size_t(length) * kBytes);
  if (at < 0 || at >= length) return;
  std::memcpy(to + size_t(at) * kBytes, count > 0 ? left + (count - 1) * kBytes : pattern, kBytes);
  std::memcpy(to + size_t(at + 1) * kBytes, pattern, size_t(length - at - 1) * kBytes);
}

// A cleared bitmap of FreeImage's default header, cleared by the bands that
// write it rather than on one thread first.
Bitmap allocateSheared(FIBITMAP* like, unsigned width, unsigned height) {
  return Bitmap(allocateForBands(static_cast<int>(width), static_cast<int>(height),
                                 static_cast<int>(FreeImage_GetBPP(like))));
}

// Every row of `to` is row y of `from` skewed by skews[y].
bool skewRows(BandPool& pool, FIBITMAP* from, FIBITMAP* to, const std::vector<Skew>& skews, const BYTE* background) {
  const int bytes = static_cast<int>(FreeImage_GetBPP(from) / 8);
  const int count = static_cast<int>(FreeImage_GetWidth(from)), length = static_cast<int>(FreeImage_GetWidth(to));
  const size_t pitch = FreeImage_GetPitch(to);
  std::vector<BYTE> pattern(size_t(std::max(count, length)) * size_t(bytes));
  for (size_t k = 0; k < pattern.size(); ++k) pattern[k] = background[k % size_t(bytes)];
  return forEachBand(pool, static_cast<int>(FreeImage_GetHeight(to)), [&](int first, int end) {
    std::vector<BYTE> left(size_t(count) * size_t(bytes));
    for (int y = first; y < end; ++y) {
      BYTE* row = FreeImage_GetScanLine(to, y);
      std::memset(row + size_t(length) * size_t(bytes), 0, pitch - size_t(length) * size_t(bytes));
      const BYTE* line = FreeImage_GetScanLine(from, y);
      if (bytes == 3) skewRow<3>(line, count, row, length, skews[size_t(y)], pattern.data(), left.data());
      else skewRow<4>(line, count, row, length, skews[size_t(y)], pattern.data(), left.data());
    }
    return true;
  });
}

// Columns are skewed this many side by side, a source row at a time, so that
// each row's cache lines serve all of them; 64 pixels of 3 or 4 bytes are
// whole cache lines, so groups on different threads share none.
constexpr int kColumnGroup = 64;

// The columns [first, end) of `to` (end - first <= kColumnGroup): skewRow's
// skew down each column, the columns in step, into rows cleared first.
template <int kBytes>
void skewColumnGroup(FIBITMAP* from, FIBITMAP* to, const Skew* skews, const BYTE* background, int first, int end) {
  const int count = static_cast<int>(FreeImage_GetHeight(from)), length = static_cast<int>(FreeImage_GetHeight(to));
  const size_t fromPitch = FreeImage_GetPitch(from), toPitch = FreeImage_GetPitch(to);
  BYTE* const bits = FreeImage_GetBits(to);
  auto pixelAt = [&](int y, int x) { return bits + size_t(y) * toPitch + size_t(x) * kBytes; };
  // The group's samples side by side: each with its column's weight and
  // its channel's background, so that a row's blends are one vectorised run.
  constexpr int kSamples = kColumnGroup * kBytes;
  const int samples = (end - first) * kBytes;
  double weight[kSamples];
  BYTE back[kSamples], given[2][kSamples];
  for (int k = 0; k < samples; ++k) {
    weight[k] = skews[first + k / kBytes].weight;
    back[k] = background[k % kBytes];
  }
  BYTE* oldLeft = given[0];
  BYTE* left = given[1];
  std::memcpy(oldLeft, back, size_t(samples));
  for (int x = first; x < end; ++x)
    for (int y = 0; y < skews[x].offset && y < length; ++y) std::memcpy(pixelAt(y, x), background, kBytes);
  for (int i = 0; i < count; ++i) {
    const BYTE* row = FreeImage_GetBits(from) + size_t(i) * fromPitch + size_t(first) * kBytes;
    for (int k = 0; k < samples; ++k) left[k] = static_cast<BYTE>(back[k] + (row[k] - back[k]) * weight[k] + 0.5);
    for (int x = first; x < end; ++x) {
      const int at = i + skews[x].offset;
      if (at < 0 || at >= length) continue;
      const int k0 = (x - first) * kBytes;
      BYTE source[kBytes];
      for (int c = 0; c < kBytes; ++c)
        source[c] = static_cast<BYTE>(row[k0 + c] - (left[k0 + c] - oldLeft[k0 + c]));
      std::memcpy(pixelAt(at, x), source, kBytes);
    }
    std::swap(oldLeft, left);
  }
  for (int x = first; x < end; ++x) {
    const int at = count + skews[x].offset;
    if (at < 0 || at >= length) continue;
    std::memcpy(pixelAt(at, x), oldLeft + (x - first) * kBytes, kBytes);
    for (int y = at + 1; y < length; ++y) std::memcpy(pixelAt(y, x), background, kBytes);
  }
}

// Every column of `to` is column x of `from` skewed by skews[x].
bool skewColumns(BandPool& pool, FIBITMAP* from, FIBITMAP* to, const std::vector<Skew>& skews, const BYTE* background) {
  const int bytes = static_cast<int>(FreeImage_GetBPP(from) / 8);
  const int length = static_cast<int>(FreeImage_GetHeight(to)), width = static_cast<int>(FreeImage_GetWidth(to));
  const size_t pitch = FreeImage_GetPitch(to);
  // The rows first cleared in bands of their own, as FreeImage's allocation is.
  bool ok = forEachBand(pool, length, [&](int first, int end) {
    for (int y = first; y < end; ++y) std::memset(FreeImage_GetScanLine(to, y), 0, pitch);
    return true;
  });
  const int groups = (width + kColumnGroup - 1) / kColumnGroup;
  return ok && forEachPiece(pool, groups, [&](int first, int end) {
    for (int group = first; group < end; ++group) {
      const int left = group * kColumnGroup, right = std::min(width, left + kColumnGroup);
      if (bytes == 3) skewColumnGroup<3>(from, to, skews.data(), background, left, right);
      else skewColumnGroup<4>(from, to, skews.data(), background, left, right);
    }
    return true;
  });
}

// FreeImage's three shears of `image` by `angle` in (-45, 45] degrees
// (clockwise in its bottom-up rows).
Bitmap shear45(BandPool& pool, FIBITMAP* image, double angle, const BYTE* background) {
  constexpr double kPi = 3.1415926535897932384626433832795;
  const double radians = angle * kPi / double(180);
  const double sine = std::sin(radians), tangent = std::tan(radians / 2);
  const unsigned width = FreeImage_GetWidth(image), height = FreeImage_GetHeight(image);

  const unsigned width1 = width + unsigned(double(height) * std::fabs(tangent) + 0.5);
  std::vector<Skew> skews(height);
  for (unsigned u = 0; u < height; ++u)
    skews[u] = skewOf(tangent >= 0 ? (u + 0.5) * tangent : (double(u) - height + 0.5) * tangent);
  Bitmap first = allocateSheared(image, width1, height);
  if (!first || !skewRows(pool, image, first.get(), skews, background)) return nullptr;

  const unsigned height2 = unsigned(double(width) * std::fabs(sine) + double(height) * std::cos(radians) + 0.5) + 1;
  skews.resize(width1);
  double offset = sine > 0 ? (width - 1.0) * sine : -sine * (double(width) - width1);
  for (unsigned u = 0; u < width1; ++u, offset -= sine) skews[u] = skewOf(offset);
  Bitmap second = allocateSheared(image, width1, height2);
  if (!second || !skewColumns(pool, first.get(), second.get(), skews, background)) return nullptr;
  first.reset();

  const unsigned width3 = unsigned(double(height) * std::fabs(sine) + double(width) * std::cos(radians) + 0.5) + 1;
  skews.resize(height2);
  offset = sine >= 0 ? (width - 1.0) * sine * -tangent : tangent * ((width - 1.0) * -sine + (1.0 - height2));
  for (unsigned u = 0; u < height2; ++u, offset += tangent) skews[u] = skewOf(offset);
  Bitmap third = allocateSheared(image, width3, height2);
  if (!third || !skewRows(pool, second.get(), third.get(), skews, background)) return nullptr;
  return third;
}

}  // namespace

Bitmap shearTurn(BandPool& pool, FIBITMAP* image, int angle, const RGBQUAD& background) {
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
      turned = turnQuarter(pool, image, 360 - quarter);
      if (!turned) return nullptr;
      source = turned.get();
      rest -= quarter;
    }
  }
  BYTE colour[4];
  std::memcpy(colour, &background, sizeof colour);
  Bitmap result = rest == 0 ? (turned ? std::move(turned) : Bitmap(FreeImage_Clone(image)))
                            : shear45(pool, source, rest, colour);
  if (result) FreeImage_CloneMetadata(result.get(), image);
  return result;
}

}  // namespace tarvex
