#include "engine/stages/resample.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/pool/bands.h"
#include "engine/stages/processor_copies.h"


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

// Rows of bytes: row y at `bits` + (y & mask) * pitch. A bitmap's rows
// (mask all ones), or a ring of a few rows that a fused pass slides down.
struct Rows {
  BYTE* bits;
  size_t pitch;
  size_t mask;
  BYTE* row(int y) const { return bits + (static_cast<size_t>(y) & mask) * pitch; }
};

Rows rowsOf(FIBITMAP* image) { return {FreeImage_GetBits(image), FreeImage_GetPitch(image), ~size_t{0}}; }

// `kRows` rows from `y` on of a horizontal pass from `width` pixels to
// `length`, `kBytes` bytes a pixel, through `samples` (room for the rows'
// pixels as Quads: each is converted once, not once for each tap that reads
// it). The rows share each weight and their sums are independent, so the
// processor overlaps them; each sum still runs over its taps in order.
// Inlined into each processor's build below.
template <int kBytes, int kRows>
[[gnu::always_inline]] inline void filterRowsAt(const Rows& source, const Rows& result, size_t width, int length,
                                                const Weights& w, int y, Quad* samples) {
  BYTE* to[kRows];
  for (int r = 0; r < kRows; ++r) {
    const BYTE* from = source.row(y + r);
    for (size_t x = 0; x < width; ++x, from += kBytes) {
      Quad& pixel = samples[r * width + x];
      for (int c = 0; c < 4; ++c) pixel[c] = c < kBytes ? from[c] : 0;
    }
    to[r] = result.row(y + r);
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
    // toByte lane by lane: v + 0.5 truncated, then clamped.
    typedef int Ints __attribute__((vector_size(16)));
    for (int r = 0; r < kRows; ++r) {
      Ints whole = __builtin_convertvector(sum[r] + 0.5, Ints);
      whole = whole < 0 ? 0 : whole;
      whole = whole > 255 ? 255 : whole;
      for (int c = 0; c < kBytes; ++c) to[r][size_t(u) * kBytes + c] = static_cast<BYTE>(whole[c]);
    }
  }
}

// Four rows from `y` on of a horizontal pass, as filterRowsAt<kBytes, 4>
// does, with the rows in the lanes: a Quad holds one channel of a pixel in
// each of the four rows, so no lane is idle for 24 bits. Each lane's sum
// runs over its taps in the same order.
template <int kBytes>
[[gnu::always_inline]] inline void filterFourRowsAt(const Rows& source, const Rows& result, size_t width, int length,
                                                    const Weights& w, int y, Quad* samples) {
  BYTE* to[4];
  for (int r = 0; r < 4; ++r) {
    const BYTE* from = source.row(y + r);
    for (size_t k = 0; k < width * kBytes; ++k) samples[k][r] = from[k];
    to[r] = result.row(y + r);
  }
  typedef int Ints __attribute__((vector_size(16)));
  for (int u = 0; u < length; ++u) {
    const Quad* pixel = samples + size_t(w.first[static_cast<size_t>(u)]) * kBytes;
    const double* weight = w.of(u);
    const double* end = weight + w.count[static_cast<size_t>(u)];
    Quad sum[kBytes] = {};
    for (; weight < end; ++weight, pixel += kBytes) {
      const Quad tap = {*weight, *weight, *weight, *weight};
      for (int c = 0; c < kBytes; ++c) sum[c] += tap * pixel[c];
    }
    // toByte lane by lane: v + 0.5 truncated, then clamped.
    for (int c = 0; c < kBytes; ++c) {
      Ints whole = __builtin_convertvector(sum[c] + 0.5, Ints);
      whole = whole < 0 ? 0 : whole;
      whole = whole > 255 ? 255 : whole;
      for (int r = 0; r < 4; ++r) to[r][size_t(u) * kBytes + c] = static_cast<BYTE>(whole[r]);
    }
  }
}

// `rows` (1 or 4) rows from `y` on of a horizontal pass, made for processors
// with and without AVX.
TARVEX_CLONES("avx", "default") void filterRowsFor(int bytes, int rows, const Rows& source,
                                                                     const Rows& result, size_t width, int length,
                                                                     const Weights& w, int y, Quad* samples) {
  if (bytes == 3 && rows == 4) filterFourRowsAt<3>(source, result, width, length, w, y, samples);
  else if (bytes == 3) filterRowsAt<3, 1>(source, result, width, length, w, y, samples);
  else if (rows == 4) filterFourRowsAt<4>(source, result, width, length, w, y, samples);
  else filterRowsAt<4, 1>(source, result, width, length, w, y, samples);
}

// A buffer of this thread's, kept for its next band: the pool's threads
// live for the run, so a band takes no fresh pages.
template <typename T>
T* threadBuffer(size_t count) {
  thread_local std::vector<T> buffer;
  if (buffer.size() < count) buffer.resize(count);
  return buffer.data();
}

// Rows [first, end) of a horizontal pass, four at a time.
void filterRows(const Rows& source, const Rows& result, int bytes, size_t width, int length, const Weights& w,
                int first, int end) {
  Quad* samples = threadBuffer<Quad>(width * 4);
  int y = first;
  for (; y + 4 <= end; y += 4) filterRowsFor(bytes, 4, source, result, width, length, w, y, samples);
  for (; y < end; ++y) filterRowsFor(bytes, 1, source, result, width, length, w, y, samples);
}

// Rows [first, end) of a vertical pass, `line` bytes each: whole source rows
// at a time, each sample summed over the taps in the same order as down a
// column (the first product starts the sum: the same value as 0 plus it).
// Made for processors with and without AVX2.
TARVEX_CLONES("avx2", "default") void filterColumns(const Rows& source, const Rows& result,
                                                                      size_t line, const Weights& w, int first,
                                                                      int end) {
  double* sum = threadBuffer<double>(line);
  for (int y = first; y < end; ++y) {
    const double* weight = w.of(y);
    const int taps = w.count[static_cast<size_t>(y)];
    BYTE* to = result.row(y);
    if (taps == 0) {
      std::memset(to, 0, line);
      continue;
    }
    const BYTE* from = source.row(w.first[static_cast<size_t>(y)]);
    for (size_t k = 0; k < line; ++k) sum[k] = weight[0] * static_cast<double>(from[k]);
    for (int i = 1; i < taps; ++i) {
      from = source.row(w.first[static_cast<size_t>(y)] + i);
      const double tap = weight[i];
      for (size_t k = 0; k < line; ++k) sum[k] += tap * static_cast<double>(from[k]);
    }
    for (size_t k = 0; k < line; ++k) to[k] = toByte(sum[k]);
  }
}

// The weights of one axis, made once for each (filter, length, source
// length) a thread meets in a row: a folder of pictures of one size builds
// its tables once.
std::shared_ptr<const Weights> weightsOf(FREE_IMAGE_FILTER filter, int length, int sourceLength) {
  struct Kept {
    FREE_IMAGE_FILTER filter;
    int length, sourceLength;
    std::shared_ptr<const Weights> weights;
  };
  thread_local Kept kept[2];
  for (const Kept& k : kept)
    if (k.weights && k.filter == filter && k.length == length && k.sourceLength == sourceLength) return k.weights;
  kept[1] = std::move(kept[0]);
  kept[0] = {filter, length, sourceLength, std::make_shared<const Weights>(weightsFor(filter, length, sourceLength))};
  return kept[0].weights;
}

// Output rows [first, end) of a picture filtered across and then down: the
// rows across are made into a ring as the rows down reach them, each once.
void acrossThenDown(FIBITMAP* source, FIBITMAP* result, const Weights& across, const Weights& down, int first,
                    int end) {
  const int bytes = static_cast<int>(FreeImage_GetBPP(source) / 8);
  const int length = static_cast<int>(FreeImage_GetWidth(result));
  const size_t line = static_cast<size_t>(length) * static_cast<size_t>(bytes);
  constexpr int kChunk = 8;
  // Room for the source rows of kChunk output rows.
  const double step = double(FreeImage_GetHeight(source)) / double(FreeImage_GetHeight(result));
  size_t capacity = 1;
  while (capacity < static_cast<size_t>(std::ceil(step * kChunk)) + static_cast<size_t>(down.window) + 2) capacity *= 2;
  const Rows ring{threadBuffer<BYTE>(capacity * line), line, capacity - 1};
  const Rows from = rowsOf(source), to = rowsOf(result);
  int made = 0, madeEnd = 0;  // the source rows [made, madeEnd) are in the ring
  for (int y = first; y < end; y += kChunk) {
    const int last = std::min(end, y + kChunk);
    int low = INT_MAX, high = 0;
    for (int v = y; v < last; ++v) {
      if (down.count[static_cast<size_t>(v)] == 0) continue;
      low = std::min(low, down.first[static_cast<size_t>(v)]);
      high = std::max(high, down.first[static_cast<size_t>(v)] + down.count[static_cast<size_t>(v)]);
    }
    if (low < high) {
      if (low < made || low >= madeEnd) made = madeEnd = low;
      if (high > madeEnd) {
        filterRows(from, ring, bytes, FreeImage_GetWidth(source), length, across, madeEnd, high);
        madeEnd = high;
      }
      made = std::max(made, madeEnd - static_cast<int>(capacity));
    }
    filterColumns(ring, to, line, down, y, last);
  }
}

// Output rows [first, end) of a picture filtered down and then across, four
// rows at a time through a few rows of the source's width.
void downThenAcross(FIBITMAP* source, FIBITMAP* result, const Weights& down, const Weights& across, int first,
                    int end) {
  const int bytes = static_cast<int>(FreeImage_GetBPP(source) / 8);
  const size_t width = FreeImage_GetWidth(source), line = width * static_cast<size_t>(bytes);
  const int length = static_cast<int>(FreeImage_GetWidth(result));
  constexpr int kChunk = 4;
  // Row y of the chunk at (y & 3): a ring of four rows.
  const Rows rows{threadBuffer<BYTE>(kChunk * line), line, kChunk - 1};
  const Rows from = rowsOf(source), to = rowsOf(result);
  for (int y = first; y < end; y += kChunk) {
    const int last = std::min(end, y + kChunk);
    filterColumns(from, rows, line, down, y, last);
    filterRows(rows, to, bytes, width, length, across, y, last);
  }
}

// Runs `fill` over the rows of `result`, in bands when the pictures are
// large, clears the row padding (the bitmap is not cleared first; FreeImage's
// padding is) and clones the metadata.
template <typename Fill>
void fillInBands(BandPool& pool, FIBITMAP* source, FIBITMAP* result, const Fill& fill) {
  const size_t line = FreeImage_GetLine(result), pitch = FreeImage_GetPitch(result);
  auto band = [&](int first, int end) {
    fill(first, end);
    for (int y = first; y < end && line < pitch; ++y) std::memset(FreeImage_GetScanLine(result, y) + line, 0, pitch - line);
    return true;
  };
  const int rows = static_cast<int>(FreeImage_GetHeight(result));
  if (worthBands(pool, source) || worthBands(pool, result)) forEachBand(pool, rows, band);
  else band(0, rows);
  FreeImage_CloneMetadata(result, source);
}

}  // namespace

Bitmap resampleAxis(BandPool& pool, FIBITMAP* source, Axis axis, int length, FREE_IMAGE_FILTER filter) {
  const unsigned bpp = source ? FreeImage_GetBPP(source) : 0;
  if (FreeImage_GetImageType(source) != FIT_BITMAP || (bpp != 24 && bpp != 32) || length <= 0) return nullptr;
  const int width = static_cast<int>(FreeImage_GetWidth(source));
  const int height = static_cast<int>(FreeImage_GetHeight(source));
  const bool horizontal = axis == Axis::Horizontal;
  Bitmap result(allocateForBands(horizontal ? length : width, horizontal ? height : length, static_cast<int>(bpp),
                                 FreeImage_GetRedMask(source), FreeImage_GetGreenMask(source),
                                 FreeImage_GetBlueMask(source)));
  if (!result) return nullptr;
  const std::shared_ptr<const Weights> w = weightsOf(filter, length, horizontal ? width : height);
  FIBITMAP* to = result.get();
  const size_t line = FreeImage_GetLine(to);
  fillInBands(pool, source, to, [&](int first, int end) {
    if (horizontal) filterRows(rowsOf(source), rowsOf(to), static_cast<int>(bpp / 8), size_t(width), length, *w, first, end);
    else filterColumns(rowsOf(source), rowsOf(to), line, *w, first, end);
  });
  return result;
}

Bitmap resample(BandPool& pool, FIBITMAP* source, int width, int height, FREE_IMAGE_FILTER filter) {
  const unsigned bpp = source ? FreeImage_GetBPP(source) : 0;
  if (FreeImage_GetImageType(source) != FIT_BITMAP || (bpp != 24 && bpp != 32) || width <= 0 || height <= 0)
    return nullptr;
  const int sourceWidth = static_cast<int>(FreeImage_GetWidth(source));
  const int sourceHeight = static_cast<int>(FreeImage_GetHeight(source));
  Bitmap result(allocateForBands(width, height, static_cast<int>(bpp), FreeImage_GetRedMask(source),
                                 FreeImage_GetGreenMask(source), FreeImage_GetBlueMask(source)));
  if (!result) return nullptr;
  const std::shared_ptr<const Weights> across = weightsOf(filter, width, sourceWidth);
  const std::shared_ptr<const Weights> down = weightsOf(filter, height, sourceHeight);
  FIBITMAP* to = result.get();
  fillInBands(pool, source, to, [&](int first, int end) {
    if (width <= sourceWidth) acrossThenDown(source, to, *across, *down, first, end);
    else downThenAcross(source, to, *down, *across, first, end);
  });
  return result;
}

}  // namespace tarvex
