#include "engine/stages/shear_turn.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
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

// What a sample of each level gives its neighbour: its blend with the
// background by a skew's weight, FreeImage's sum in doubles, for every level
// of each channel at once (a skew's line has thousands of samples; a level
// is then one load).
constexpr size_t kBlendLevels = 256;

void fillBlends(double weight, const BYTE* background, int bytes, BYTE* blends) {
  for (int c = 0; c < bytes; ++c)
    for (int v = 0; v < int(kBlendLevels); ++v)
      blends[size_t(c) * kBlendLevels + size_t(v)] =
          static_cast<BYTE>(background[c] + (v - background[c]) * weight + 0.5);
}

// The blends of `pixels` pixels from `from` into `left`.
template <int kBytes>
[[gnu::always_inline]] inline void blendPixels(const BYTE* blends, const BYTE* from, int pixels, BYTE* left) {
  for (int p = 0; p < pixels; ++p)
    for (int c = 0; c < kBytes; ++c) left[p * kBytes + c] = blends[size_t(c) * kBlendLevels + from[p * kBytes + c]];
}

// One row: `count` source pixels from `from` into `length` pixels at `to`,
// moved by the skew's offset, the gap before and after it the background.
// Each pixel gives its neighbour along the line its blend with the
// background by the skew's weight (`left`, worked out for every sample
// first); each written pixel is its own value less what it gives plus what
// its neighbour gave it, in bytes, as FreeImage's skew does. `pattern` holds
// the background repeated.
template <int kBytes>
void skewRow(const BYTE* from, int count, BYTE* to, int length, Skew skew, const BYTE* pattern, BYTE* left) {
  BYTE blends[kBytes * kBlendLevels];
  fillBlends(skew.weight, pattern, kBytes, blends);
  blendPixels<kBytes>(blends, from, count, left);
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

// skewRow's pixels [first, first + n) of `to` (n <= kMost), made from
// `from` alone: what the first shear writes there, without its picture.
// `blends`: the skew's (fillBlends).
template <int kBytes, int kMost>
void skewedSegment(const BYTE* from, int count, Skew skew, const BYTE* background, const BYTE* blends, int first,
                   int n, BYTE* out) {
  const int p0 = first - skew.offset;
  auto blend = [&](const BYTE* sample, int c) { return blends[size_t(c) * kBlendLevels + *sample]; };
  if (p0 >= 1 && p0 + n <= count) {
    // Inside the row: each pixel less its blend plus its left neighbour's,
    // the n + 1 blends first, in one vectorised run.
    // (A whole group's count is a constant, for the compiler's vectors.)
    const BYTE* start = from + size_t(p0 - 1) * kBytes;
    auto inside = [&](auto pixels) {
      BYTE left[(kMost + 1) * kBytes];
      blendPixels<kBytes>(blends, start, pixels + 1, left);
      for (int k = 0; k < pixels * kBytes; ++k)
        out[k] = static_cast<BYTE>(start[k + kBytes] - (left[k + kBytes] - left[k]));
    };
    if (n == kMost) inside(std::integral_constant<int, kMost>{});
    else inside(n);
    return;
  }
  const int at = count + skew.offset;
  for (int x = first; x < first + n; ++x) {
    const int p = x - skew.offset;
    for (int c = 0; c < kBytes; ++c) {
      BYTE& to = out[(x - first) * kBytes + c];
      if (at < 0) to = 0;  // the row moved wholly off the left
      else if (p < 0 || p > count || (p == count && count == 0)) to = background[c];
      else if (p == count) to = blend(from + (count - 1) * kBytes + c, c);
      else {
        const BYTE given = p > 0 ? blend(from + (p - 1) * kBytes + c, c) : background[c];
        to = static_cast<BYTE>(from[p * kBytes + c] - (blend(from + p * kBytes + c, c) - given));
      }
    }
  }
}

// A bitmap of FreeImage's default header, not cleared: the bands write every
// byte of its rows, the zeros of a cleared one included.
Bitmap allocateSheared(FIBITMAP* like, unsigned width, unsigned height) {
  return Bitmap(allocateForBands(static_cast<int>(width), static_cast<int>(height),
                                 static_cast<int>(FreeImage_GetBPP(like))));
}

// The three shears go together: the bands make the column skew a stripe of
// this many rows at a time, from the first shear's pixels worked out as it
// reads them, into a buffer that stays in the cache, and skew its rows into
// the result at once; the pictures between them are never made.
constexpr int kStripeRows = 32;

// Columns are skewed this many side by side, a source row at a time, so that
// each row's cache lines serve all of them; few enough that their offsets
// (which step by the sine) cross the stripe's rows in a few more rows.
constexpr int kColumnGroup = 16;

// What the column skew needs: the source, the first shear's skew of each
// of its rows, its own of each column.
struct ColumnSkew {
  FIBITMAP* image;
  const Skew* rows;
  int length;  // rows of the skewed picture
  const Skew* skews;
  const BYTE* background;
  const BYTE* rowBlends;     // fillBlends of each first skew, bytes * kBlendLevels apart
  const BYTE* columnBlends;  // and of each column skew
};

// The rows [top, bottom) of the columns [first, end) (end - first <=
// kColumnGroup) of the column skew of the first shear: skewRow's skew down
// each column, the columns in step, into `stripe` (its rows of `pitch` bytes
// from row `top`, cleared first, as FreeImage's bitmap is).
template <int kBytes>
void skewColumnGroup(const ColumnSkew& skew, BYTE* stripe, size_t pitch, int top, int bottom, int first, int end) {
  const int count = static_cast<int>(FreeImage_GetHeight(skew.image));
  const int width = static_cast<int>(FreeImage_GetWidth(skew.image));
  const Skew* skews = skew.skews;
  const BYTE* background = skew.background;
  auto pixelAt = [&](int y, int x) { return stripe + size_t(y - top) * pitch + size_t(x) * kBytes; };
  constexpr int kSamples = kColumnGroup * kBytes;
  constexpr size_t kTable = kBytes * kBlendLevels;
  const int samples = (end - first) * kBytes;
  BYTE back[kSamples], given[2][kSamples];
  int lowest = skews[first].offset, highest = lowest;
  for (int k = 0; k < samples; ++k) back[k] = background[k % kBytes];
  for (int x = first; x < end; ++x) {
    lowest = std::min(lowest, skews[x].offset), highest = std::max(highest, skews[x].offset);
    for (int y = std::max(top, 0); y < skews[x].offset && y < bottom; ++y)
      std::memcpy(pixelAt(y, x), background, kBytes);
  }
  BYTE* oldLeft = given[0];
  BYTE* left = given[1];
  std::memcpy(oldLeft, back, size_t(samples));
  // From the row before the first that lands in the stripe, for what it
  // gives on (the rows above it write nothing here); to the last that does.
  const int from = std::max(0, top - highest - 1), to = std::min(count, bottom - lowest);
  for (int i = from; i < to; ++i) {
    BYTE row[kSamples];
    skewedSegment<kBytes, kColumnGroup>(FreeImage_GetScanLine(skew.image, i), width, skew.rows[i], background,
                                        skew.rowBlends + size_t(i) * kTable, first, end - first, row);
    for (int x = first; x < end; ++x)
      blendPixels<kBytes>(skew.columnBlends + size_t(x) * kTable, row + (x - first) * kBytes, 1,
                          left + (x - first) * kBytes);
    for (int x = first; x < end; ++x) {
      const int at = i + skews[x].offset;
      if (at < top || at >= bottom) continue;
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
    if (at < 0 || at >= skew.length || at >= bottom) continue;
    if (at >= top) std::memcpy(pixelAt(at, x), oldLeft + (x - first) * kBytes, kBytes);
    for (int y = std::max(at + 1, top); y < bottom; ++y) std::memcpy(pixelAt(y, x), background, kBytes);
  }
}

// The shears' skews: of the source's rows into `width` pixels, then of
// those columns into `height` rows, then of those rows.
struct Shears {
  std::vector<Skew> first;
  unsigned width;
  std::vector<Skew> second;
  unsigned height;
  std::vector<Skew> third;
};

// FreeImage's three shears of `image` into `to`, a stripe of rows at a time.
bool shearInStripes(BandPool& pool, FIBITMAP* image, FIBITMAP* to, const Shears& shears, const BYTE* background) {
  const int bytes = static_cast<int>(FreeImage_GetBPP(image) / 8);
  const int width = static_cast<int>(shears.width), resultWidth = static_cast<int>(FreeImage_GetWidth(to));
  const size_t pitch = FreeImage_GetPitch(to), stripePitch = size_t(width) * size_t(bytes);
  std::vector<BYTE> pattern(size_t(std::max(width, resultWidth)) * size_t(bytes));
  for (size_t k = 0; k < pattern.size(); ++k) pattern[k] = background[k % size_t(bytes)];
  // The blends of the first two shears' skews, each made once.
  const size_t table = size_t(bytes) * kBlendLevels, rows = shears.first.size();
  std::unique_ptr<BYTE[]> blends(new (std::nothrow) BYTE[(rows + shears.second.size()) * table]);
  if (!blends) return false;
  bool ok = forEachBand(pool, static_cast<int>(rows + shears.second.size()), [&](int first, int end) {
    for (size_t k = size_t(first); k < size_t(end); ++k) {
      const Skew& skew = k < rows ? shears.first[k] : shears.second[k - rows];
      fillBlends(skew.weight, background, bytes, blends.get() + k * table);
    }
    return true;
  });
  const ColumnSkew skew{image,      shears.first.data(), static_cast<int>(shears.height),
                        shears.second.data(), background, blends.get(), blends.get() + rows * table};
  return ok && forEachBand(pool, static_cast<int>(shears.height), [&](int first, int end) {
    // Kept by each thread from one band to the next: their pages are touched once.
    thread_local std::vector<BYTE> stripe, left;
    stripe.resize(stripePitch * kStripeRows), left.resize(stripePitch);
    for (int top = first; top < end; top += kStripeRows) {
      const int bottom = std::min(end, top + kStripeRows);
      std::fill(stripe.begin(), stripe.end(), BYTE{0});
      for (int x = 0; x < width; x += kColumnGroup) {
        const int right = std::min(width, x + kColumnGroup);
        if (bytes == 3) skewColumnGroup<3>(skew, stripe.data(), stripePitch, top, bottom, x, right);
        else skewColumnGroup<4>(skew, stripe.data(), stripePitch, top, bottom, x, right);
      }
      for (int y = top; y < bottom; ++y) {
        BYTE* row = FreeImage_GetScanLine(to, y);
        std::memset(row + size_t(resultWidth) * size_t(bytes), 0, pitch - size_t(resultWidth) * size_t(bytes));
        const BYTE* line = stripe.data() + size_t(y - top) * stripePitch;
        const Skew rowSkew = shears.third[size_t(y)];
        if (bytes == 3) skewRow<3>(line, width, row, resultWidth, rowSkew, pattern.data(), left.data());
        else skewRow<4>(line, width, row, resultWidth, rowSkew, pattern.data(), left.data());
      }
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

  Shears shears;
  shears.width = width + unsigned(double(height) * std::fabs(tangent) + 0.5);
  shears.first.resize(height);
  for (unsigned u = 0; u < height; ++u)
    shears.first[u] = skewOf(tangent >= 0 ? (u + 0.5) * tangent : (double(u) - height + 0.5) * tangent);

  shears.height = unsigned(double(width) * std::fabs(sine) + double(height) * std::cos(radians) + 0.5) + 1;
  shears.second.resize(shears.width);
  double offset = sine > 0 ? (width - 1.0) * sine : -sine * (double(width) - shears.width);
  for (unsigned u = 0; u < shears.width; ++u, offset -= sine) shears.second[u] = skewOf(offset);

  const unsigned width3 = unsigned(double(height) * std::fabs(sine) + double(width) * std::cos(radians) + 0.5) + 1;
  shears.third.resize(shears.height);
  offset = sine >= 0 ? (width - 1.0) * sine * -tangent : tangent * ((width - 1.0) * -sine + (1.0 - shears.height));
  for (unsigned u = 0; u < shears.height; ++u, offset += tangent) shears.third[u] = skewOf(offset);
  Bitmap third = allocateSheared(image, width3, shears.height);
  if (!third || !shearInStripes(pool, image, third.get(), shears, background)) return nullptr;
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
