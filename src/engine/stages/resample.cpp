#include "engine/stages/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/pool/bands.h"

// The copies of a function made per processor kind are chosen by resolvers
// that run before ThreadSanitizer has started, which it cannot survive: such
// builds keep the portable copy alone.
#if defined(__SANITIZE_THREAD__)
#define TARVEX_CLONES(...)
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARVEX_CLONES(...)
#endif
#endif
#ifndef TARVEX_CLONES
#define TARVEX_CLONES(...) __attribute__((target_clones(__VA_ARGS__)))
#endif

namespace tarvex {

namespace {

constexpr double kPi = 3.1415926535897932384626433832795;

double sinc(double value) {
  if (value == 0) return 1;
  value *= kPi;
  return std::sin(value) / value;
}

// The impulse response of each filter, centred on 0, and its support.
double filterAt(FREE_IMAGE_FILTER filter, double v) {
  switch (filter) {
    case FILTER_BOX: return std::fabs(v) <= 0.5 ? 1.0 : 0.0;
    case FILTER_BILINEAR: v = std::fabs(v); return v < 1 ? 1 - v : 0.0;
    case FILTER_BSPLINE:
      v = std::fabs(v);
      if (v < 1) return (4 + v * v * (-6 + 3 * v)) / 6;
      if (v < 2) return (2 - v) * (2 - v) * (2 - v) / 6;
      return 0;
    case FILTER_CATMULLROM:
      if (v < -2) return 0;
      if (v < -1) return 0.5 * (4 + v * (8 + v * (5 + v)));
      if (v < 0) return 0.5 * (2 + v * v * (-5 - 3 * v));
      if (v < 1) return 0.5 * (2 + v * v * (-5 + 3 * v));
      if (v < 2) return 0.5 * (4 + v * (-8 + v * (5 - v)));
      return 0;
    case FILTER_LANCZOS3: v = std::fabs(v); return v < 3 ? sinc(v) * sinc(v / 3) : 0;
    case FILTER_BICUBIC:
    default: {
      // Mitchell and Netravali's cubic, b = c = 1/3.
      const double b = 1 / 3.0, c = 1 / 3.0;
      v = std::fabs(v);
      if (v < 1) return (6 - 2 * b) / 6 + v * v * ((-18 + 12 * b + 6 * c) / 6 + v * ((12 - 9 * b - 6 * c) / 6));
      if (v < 2)
        return (8 * b + 24 * c) / 6 + v * ((-12 * b - 48 * c) / 6 + v * ((6 * b + 30 * c) / 6 + v * ((-b - 6 * c) / 6)));
      return 0;
    }
  }
}

double filterWidth(FREE_IMAGE_FILTER filter) {
  switch (filter) {
    case FILTER_BOX: return 0.5;
    case FILTER_BILINEAR: return 1;
    case FILTER_LANCZOS3: return 3;
    default: return 2;
  }
}

// For each output pixel the first source pixel and the normalised weights of
// those that follow, trailing zeros dropped.
struct Weights {
  std::vector<int> first, count;
  std::vector<double> weight;  // `window` for each output pixel
  int window = 0;
  const double* of(int u) const { return weight.data() + static_cast<size_t>(u) * static_cast<size_t>(window); }
};

Weights weightsFor(FREE_IMAGE_FILTER filter, int length, int sourceLength) {
  const double scale = double(length) / double(sourceLength);
  const double width = scale < 1.0 ? filterWidth(filter) / scale : filterWidth(filter);
  const double filterScale = scale < 1.0 ? scale : 1.0;
  Weights w;
  w.window = 2 * static_cast<int>(std::ceil(width)) + 1;
  w.first.resize(static_cast<size_t>(length));
  w.count.resize(static_cast<size_t>(length));
  w.weight.assign(static_cast<size_t>(length) * static_cast<size_t>(w.window), 0.0);
  const double offset = 0.5 / scale;
  for (int u = 0; u < length; ++u) {
    const double centre = static_cast<double>(u) / scale + offset;
    const int left = std::max(0, static_cast<int>(centre - width + 0.5));
    const int right = std::min(static_cast<int>(centre + width + 0.5), sourceLength);
    double* weight = w.weight.data() + static_cast<size_t>(u) * static_cast<size_t>(w.window);
    double total = 0;
    for (int i = left; i < right; ++i) {
      weight[i - left] = filterScale * filterAt(filter, filterScale * (static_cast<double>(i) + 0.5 - centre));
      total += weight[i - left];
    }
    if (total > 0 && total != 1)
      for (int i = left; i < right; ++i) weight[i - left] /= total;
    int end = right;
    while (end > left && weight[end - 1 - left] == 0) --end;
    w.first[static_cast<size_t>(u)] = left;
    w.count[static_cast<size_t>(u)] = std::max(0, end - left);
  }
  return w;
}

BYTE toByte(double value) { return static_cast<BYTE>(std::clamp(static_cast<int>(value + 0.5), 0, 255)); }

// A pixel's channels as four doubles (the fourth is 0 for 24 bits): the
// compiler's vectors, each lane computed with the operations of one
// channel's scalar sum.
typedef double Quad __attribute__((vector_size(32)));

// `kRows` rows from `y` on of a horizontal pass, `kBytes` bytes a pixel,
// through `samples` (room for the rows' pixels as Quads: each is converted
// once, not once for each tap that reads it). The rows share each weight and
// their sums are independent, so the processor overlaps them; each sum still
// runs over its taps in order. Inlined into each processor's build below.
template <int kBytes, int kRows>
[[gnu::always_inline]] inline void filterRowsAt(FIBITMAP* source, FIBITMAP* result, const Weights& w, int y,
                                                Quad* samples) {
  const int length = static_cast<int>(FreeImage_GetWidth(result));
  const size_t width = FreeImage_GetWidth(source);
  BYTE* to[kRows];
  for (int r = 0; r < kRows; ++r) {
    const BYTE* from = FreeImage_GetScanLine(source, y + r);
    for (size_t x = 0; x < width; ++x, from += kBytes) {
      Quad& pixel = samples[r * width + x];
      for (int c = 0; c < 4; ++c) pixel[c] = c < kBytes ? from[c] : 0;
    }
    to[r] = FreeImage_GetScanLine(result, y + r);
  }
  for (int u = 0; u < length; ++u) {
    const Quad* pixel = samples + w.first[static_cast<size_t>(u)];
    const double* weight = w.of(u);
    const double* end = weight + w.count[static_cast<size_t>(u)];
    Quad sum[kRows] = {};
    for (; weight < end; ++weight, ++pixel) {
      const Quad tap = {*weight, *weight, *weight, *weight};
      for (int r = 0; r < kRows; ++r) sum[r] += tap * pixel[r * width];
    }
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kBytes; ++c) to[r][size_t(u) * kBytes + c] = toByte(sum[r][c]);
  }
}

// `rows` (1 or 4) rows from `y` on of a horizontal pass, made for processors
// with and without AVX.
TARVEX_CLONES("avx", "default") void filterRowsFor(int bytes, int rows, FIBITMAP* source,
                                                                     FIBITMAP* result, const Weights& w, int y,
                                                                     Quad* samples) {
  if (bytes == 3 && rows == 4) filterRowsAt<3, 4>(source, result, w, y, samples);
  else if (bytes == 3) filterRowsAt<3, 1>(source, result, w, y, samples);
  else if (rows == 4) filterRowsAt<4, 4>(source, result, w, y, samples);
  else filterRowsAt<4, 1>(source, result, w, y, samples);
}

// Rows [first, end) of a horizontal pass, four at a time.
void filterRows(FIBITMAP* source, FIBITMAP* result, const Weights& w, int first, int end) {
  const int bytes = static_cast<int>(FreeImage_GetBPP(source) / 8);
  std::vector<Quad> samples(size_t{FreeImage_GetWidth(source)} * 4);
  int y = first;
  for (; y + 4 <= end; y += 4) filterRowsFor(bytes, 4, source, result, w, y, samples.data());
  for (; y < end; ++y) filterRowsFor(bytes, 1, source, result, w, y, samples.data());
}

// Scanlines [first, end) of a vertical pass: whole source rows at a time,
// each sample summed over the taps in the same order as down a column.
// Made for processors with and without AVX2.
TARVEX_CLONES("avx2", "default") void filterColumns(FIBITMAP* source, FIBITMAP* result, const Weights& w, int first, int end) {
  const size_t line = FreeImage_GetLine(result);
  std::vector<double> sum(line);
  for (int y = first; y < end; ++y) {
    std::fill(sum.begin(), sum.end(), 0.0);
    const double* weight = w.of(y);
    for (int i = 0; i < w.count[static_cast<size_t>(y)]; ++i) {
      const BYTE* from = FreeImage_GetScanLine(source, w.first[static_cast<size_t>(y)] + i);
      const double tap = weight[i];
      for (size_t k = 0; k < line; ++k) sum[k] += tap * static_cast<double>(from[k]);
    }
    BYTE* to = FreeImage_GetScanLine(result, y);
    for (size_t k = 0; k < line; ++k) to[k] = toByte(sum[k]);
  }
}

}  // namespace

Bitmap resampleAxis(FIBITMAP* source, Axis axis, int length, FREE_IMAGE_FILTER filter) {
  const unsigned bpp = source ? FreeImage_GetBPP(source) : 0;
  if (FreeImage_GetImageType(source) != FIT_BITMAP || (bpp != 24 && bpp != 32) || length <= 0) return nullptr;
  const int width = static_cast<int>(FreeImage_GetWidth(source));
  const int height = static_cast<int>(FreeImage_GetHeight(source));
  const bool horizontal = axis == Axis::Horizontal;
  Bitmap result(allocateForBands(horizontal ? length : width, horizontal ? height : length, static_cast<int>(bpp),
                                 FreeImage_GetRedMask(source), FreeImage_GetGreenMask(source),
                                 FreeImage_GetBlueMask(source)));
  if (!result) return nullptr;
  const Weights w = weightsFor(filter, length, horizontal ? width : height);
  FIBITMAP* to = result.get();
  const size_t line = FreeImage_GetLine(to), pitch = FreeImage_GetPitch(to);
  auto band = [&](int first, int end) {
    if (horizontal) filterRows(source, to, w, first, end);
    else filterColumns(source, to, w, first, end);
    // Not cleared first: the padding is, as FreeImage's is.
    for (int y = first; y < end && line < pitch; ++y) std::memset(FreeImage_GetScanLine(to, y) + line, 0, pitch - line);
    return true;
  };
  const int rows = FreeImage_GetHeight(to);
  if (worthBands(source) || worthBands(to)) forEachBand(rows, band);
  else band(0, rows);
  FreeImage_CloneMetadata(to, source);
  return result;
}

}  // namespace tarvex
