#include "engine/stages/resample.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/pool/bands.h"
#include "engine/stages/processor_copies.h"
#include "platform/large_pages.h"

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
// those that follow, trailing zeros dropped: computed in double precision as
// FreeImage's rescale does, and in single precision for the fast sums, with
// how far such a sum may stray from the double one.
struct Weights {
  std::vector<int> first, count;
  std::vector<float> weight;   // `window` for each output pixel
  std::vector<double> exact;   // the same in double precision
  std::vector<float> margin;   // for each output pixel: the bound of a sum's error
  int window = 0;
  const float* of(int u) const { return weight.data() + static_cast<size_t>(u) * static_cast<size_t>(window); }
  const double* exactOf(int u) const { return exact.data() + static_cast<size_t>(u) * static_cast<size_t>(window); }
};

// A single-precision sum of `taps` products of a level and a weight, plus
// 0.5, strays from the double one by less than (taps + 3) * 255 * M * 2^-24,
// M the sum of the weights' magnitudes (rounding the weights, the products,
// each addition; the double sum's own error is far below the extra tap);
// the margin is twice that. Weights that are all
// multiples of 2^-15, M below 2, make every product and sum exact in both
// precisions: no margin at all.
float marginOf(const double* weight, int taps) {
  double magnitude = 0;
  bool dyadic = true;
  for (int i = 0; i < taps; ++i) {
    magnitude += std::fabs(weight[i]);
    dyadic = dyadic && std::ldexp(weight[i], 15) == std::floor(std::ldexp(weight[i], 15));
  }
  if (dyadic && magnitude < 2) return 0;
  return static_cast<float>(std::ldexp(double(taps + 4) * std::max(magnitude, 1.0), -15));
}

constexpr long long kWeighedInBands = 1 << 14;

Weights weightsFor(BandPool& pool, FREE_IMAGE_FILTER filter, int length, int sourceLength) {
  const double scale = double(length) / double(sourceLength);
  const double width = scale < 1.0 ? filterWidth(filter) / scale : filterWidth(filter);
  const double filterScale = scale < 1.0 ? scale : 1.0;
  Weights w;
  w.window = 2 * static_cast<int>(std::ceil(width)) + 1;
  w.first.resize(static_cast<size_t>(length));
  w.count.resize(static_cast<size_t>(length));
  w.weight.assign(static_cast<size_t>(length) * static_cast<size_t>(w.window), 0.0f);
  w.exact.assign(w.weight.size(), 0.0);
  w.margin.resize(static_cast<size_t>(length));
  const double offset = 0.5 / scale;
  auto weighOne = [&](int u) {
    const double centre = static_cast<double>(u) / scale + offset;
    double* weight = w.exact.data() + static_cast<size_t>(u) * static_cast<size_t>(w.window);
    const int left = std::max(0, static_cast<int>(centre - width + 0.5));
    const int right = std::min(static_cast<int>(centre + width + 0.5), sourceLength);
    double total = 0;
    for (int i = left; i < right; ++i) {
      weight[i - left] = filterScale * filterAt(filter, filterScale * (static_cast<double>(i) + 0.5 - centre));
      total += weight[i - left];
    }
    if (total > 0 && total != 1)
      for (int i = left; i < right; ++i) weight[i - left] /= total;
    int end = right;
    while (end > left && weight[end - 1 - left] == 0) --end;
    float* kept = w.weight.data() + static_cast<size_t>(u) * static_cast<size_t>(w.window);
    for (int i = left; i < end; ++i) kept[i - left] = static_cast<float>(weight[i - left]);
    w.first[static_cast<size_t>(u)] = left;
    w.count[static_cast<size_t>(u)] = std::max(0, end - left);
    w.margin[static_cast<size_t>(u)] = marginOf(weight, w.count[static_cast<size_t>(u)]);
  };
  auto weigh = [&](int first, int last) {
    for (int u = first; u < last; ++u) weighOne(u);
    return true;
  };
  // A table of many taps (a large picture's) is weighed on all processors.
  if (static_cast<long long>(length) * w.window >= kWeighedInBands) forEachBand(pool, length, weigh);
  else weigh(0, length);
  return w;
}

// Eight lanes of single precision, the compiler's vectors: eight rows of one
// channel across, eight bytes of one row down. Every lane of every kernel
// sums its taps in order, by a product and an addition (no fused
// multiply-add, which neither copy below is built for), so a pixel comes out
// the same wherever a band or a group of rows happens to start.
constexpr int kLanes = 8;
typedef float Lanes __attribute__((vector_size(32)));
typedef int Ints __attribute__((vector_size(32)));
typedef BYTE Bytes8 __attribute__((vector_size(8)));
typedef BYTE Bytes16 __attribute__((vector_size(16)));
typedef unsigned short Shorts __attribute__((vector_size(16)));

// Eight levels as floats, through shorts and whole numbers: the steps the
// processor widens by (straight from bytes the compiler goes one at a time).
inline void widen(const Bytes8& bytes, Lanes& levels) {
  levels = __builtin_convertvector(__builtin_convertvector(__builtin_convertvector(bytes, Shorts), Ints), Lanes);
}

// Sixteen levels as floats, the bytes interleaved with zeros into shorts
// first (fewer steps than two of the above).
inline void widenSixteen(const Bytes16& bytes, Lanes& low, Lanes& high) {
  typedef short Signed __attribute__((vector_size(16)));
  const Bytes16 zero = {};
  const Bytes16 lowShorts =
      __builtin_shufflevector(bytes, zero, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  const Bytes16 highShorts =
      __builtin_shufflevector(bytes, zero, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
  low = __builtin_convertvector(__builtin_convertvector(reinterpret_cast<Signed>(lowShorts), Ints), Lanes);
  high = __builtin_convertvector(__builtin_convertvector(reinterpret_cast<Signed>(highShorts), Ints), Lanes);
}

// (The helpers take and give vectors by reference: by value they would be
// passed differently in the copies with and without AVX.)

// FreeImage's rounding lane by lane (v + 0.5 truncated, then clamped) of
// sums within `margin` of the double ones; `near` marks the lanes that lie
// that close to a step between two levels, where the double sum might fall
// on the other side.
inline void roundLevels(const Lanes& sum, float margin, Ints& whole, Ints& near) {
  const Lanes up = sum + 0.5f;
  whole = __builtin_convertvector(up, Ints);
  const Lanes fraction = up - __builtin_convertvector(whole, Lanes);
  // (Below 1 every sum gives level 0: no step there.)
  near = ((fraction < margin) & (whole > 0)) | (fraction > 1.0f - margin);
  whole = whole < 0 ? 0 : whole;
  whole = whole > 255 ? 255 : whole;
}

// Eight levels (0 to 255) stored as bytes, the low byte of each lane picked.
inline void storeLevels(const Ints& whole, BYTE* to) {
  typedef BYTE Bytes32 __attribute__((vector_size(32)));
  const Bytes32 bytes = reinterpret_cast<Bytes32>(whole);
  const Bytes8 levels = __builtin_shufflevector(bytes, bytes, 0, 4, 8, 12, 16, 20, 24, 28);
  std::memcpy(to, &levels, sizeof levels);
}

inline bool anyLane(const Ints& mask) {
  unsigned long long parts[4];
  std::memcpy(parts, &mask, sizeof parts);
  return (parts[0] | parts[1] | parts[2] | parts[3]) != 0;
}

// FreeImage's own levels of eight samples, one of them near a step: double
// sums over the taps in its order, `load(i, levels)` giving tap i's levels.
template <typename Load>
[[gnu::always_inline]] inline void exactLevels(const double* weight, int taps, const Load& load, Ints& whole) {
  typedef double Quad __attribute__((vector_size(32)));
  typedef int Ints4 __attribute__((vector_size(16)));
  Quad low = {}, high = {};
  for (int i = 0; i < taps; ++i) {
    Lanes levels;
    load(i, levels);
    const Quad tap = Quad{} + weight[i];
    low += tap * __builtin_convertvector(__builtin_shufflevector(levels, levels, 0, 1, 2, 3), Quad);
    high += tap * __builtin_convertvector(__builtin_shufflevector(levels, levels, 4, 5, 6, 7), Quad);
  }
  whole = __builtin_shufflevector(__builtin_convertvector(low + 0.5, Ints4), __builtin_convertvector(high + 0.5, Ints4),
                                  0, 1, 2, 3, 4, 5, 6, 7);
  whole = whole < 0 ? 0 : whole;
  whole = whole > 255 ? 255 : whole;
}

// Eight bytes from `bytes` on, loaded without an alignment.
inline void loadLevels(const BYTE* bytes, Lanes& levels) {
  Bytes8 eight;
  std::memcpy(&eight, bytes, sizeof eight);
  widen(eight, levels);
}

inline void loadLevels(const float* from, Lanes& levels) { std::memcpy(&levels, from, sizeof levels); }

// Eight bytes from `bytes` on in the low half, as a whole number moved in
// (through memory, a short store then a long load would stall).
inline Bytes16 lowHalfOf(const BYTE* bytes) {
  typedef unsigned long long Longs __attribute__((vector_size(16)));
  unsigned long long eight;
  std::memcpy(&eight, bytes, sizeof eight);
  return reinterpret_cast<Bytes16>(Longs{eight, 0});
}

// Bytes k..k+7 of eight rows turned: `turned[n]` holds byte k + 2n of every
// row in order, then byte k + 2n + 1 of every row. Three rounds of
// interleaving, the processor's unpack steps.
inline void turnEight(const BYTE* const* from, size_t k, Bytes16* turned) {
  Bytes16 pairs[4], quads[4];
  for (int p = 0; p < 4; ++p)
    pairs[p] = __builtin_shufflevector(lowHalfOf(from[2 * p] + k), lowHalfOf(from[2 * p + 1] + k), 0, 16, 1, 17, 2,
                                       18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  for (int h = 0; h < 2; ++h) {
    quads[2 * h] = __builtin_shufflevector(pairs[2 * h], pairs[2 * h + 1], 0, 1, 16, 17, 2, 3, 18, 19, 4, 5, 20, 21,
                                           6, 7, 22, 23);
    quads[2 * h + 1] = __builtin_shufflevector(pairs[2 * h], pairs[2 * h + 1], 8, 9, 24, 25, 10, 11, 26, 27, 12,
                                               13, 28, 29, 14, 15, 30, 31);
  }
  for (int q = 0; q < 2; ++q) {
    turned[2 * q] = __builtin_shufflevector(quads[q], quads[q + 2], 0, 1, 2, 3, 16, 17, 18, 19, 4, 5, 6, 7, 20, 21,
                                            22, 23);
    turned[2 * q + 1] = __builtin_shufflevector(quads[q], quads[q + 2], 8, 9, 10, 11, 24, 25, 26, 27, 12, 13, 14, 15,
                                                28, 29, 30, 31);
  }
}

// Bytes k..k+7 of eight rows as eight vectors of levels, one for each byte
// with the rows in its lanes.
inline void transposeEight(const BYTE* const* from, size_t k, Lanes* to) {
  Bytes16 turned[4];
  turnEight(from, k, turned);
  for (int n = 0; n < 4; ++n) widenSixteen(turned[n], to[2 * n], to[2 * n + 1]);
}

// The other way: eight vectors of levels as bytes, lanes r (rows) in
// `staged` at 8 * i + r for vector i, stored as bytes k..k+7 of eight rows.
inline void storeTurned(const BYTE* staged, BYTE* const* to, size_t k) {
  const BYTE* from[kLanes];
  for (int i = 0; i < kLanes; ++i) from[i] = staged + 8 * i;
  Bytes16 turned[4];
  turnEight(from, 0, turned);
  for (int n = 0; n < 4; ++n) {
    std::memcpy(to[2 * n] + k, &turned[n], 8);
    std::memcpy(to[2 * n + 1] + k, reinterpret_cast<const BYTE*>(&turned[n]) + 8, 8);
  }
}

// Rows of bytes or of levels as floats: row y at `bits` + (y & mask) *
// pitch. A bitmap's rows (mask all ones), or a ring of a few rows that a
// fused pass slides down.
template <typename T>
struct RowsOf {
  T* bits;
  size_t pitch;
  size_t mask;
  T* row(int y) const { return bits + (static_cast<size_t>(y) & mask) * pitch; }
};
using Rows = RowsOf<BYTE>;
using LevelRows = RowsOf<float>;

Rows rowsOf(FIBITMAP* image) { return {FreeImage_GetBits(image), FreeImage_GetPitch(image), ~size_t{0}}; }

// Up to kLanes rows from `y` on of a horizontal pass from `width` pixels to
// `length`, `kBytes` bytes a pixel, through `samples` (room for the rows'
// bytes as Lanes: each is converted once, not once for each tap that reads
// it). A lane holds one channel of a pixel in each of the rows; missing rows
// repeat the last one, whose levels they store again. Inlined into each
// processor's build below.
template <int kBytes>
[[gnu::always_inline]] inline void filterRowsAt(const Rows& source, const Rows& result, size_t width, int length,
                                                const Weights& w, int y, int rows, Lanes* samples) {
  const BYTE* from[kLanes];
  BYTE* to[kLanes];
  for (int r = 0; r < kLanes; ++r) {
    from[r] = source.row(y + std::min(r, rows - 1));
    to[r] = result.row(y + std::min(r, rows - 1));
  }
  const size_t line = width * kBytes;
  size_t k = 0;
  for (; k + 8 <= line; k += 8) transposeEight(from, k, samples + k);
  for (; k < line; ++k)
    for (int r = 0; r < kLanes; ++r) samples[k][r] = from[r][k];
  // Eight output pixels at a time are staged as bytes, kLanes to a sample,
  // and turned into the rows; the last few go lane by lane.
  BYTE staged[kLanes * kBytes * kLanes];
  for (int u = 0; u < length; ++u) {
    const Lanes* pixel = samples + size_t(w.first[static_cast<size_t>(u)]) * kBytes;
    const float* weight = w.of(u);
    const int taps = w.count[static_cast<size_t>(u)];
    Lanes sum[kBytes] = {};
    for (int i = 0; i < taps; ++i) {
      const Lanes tap = Lanes{} + weight[i];
      for (int c = 0; c < kBytes; ++c) sum[c] += tap * pixel[size_t(i) * kBytes + c];
    }
    Ints whole[kBytes], near[kBytes];
    for (int c = 0; c < kBytes; ++c) roundLevels(sum[c], w.margin[static_cast<size_t>(u)], whole[c], near[c]);
    Ints anyNear = near[0];
    for (int c = 1; c < kBytes; ++c) anyNear |= near[c];
    if (anyLane(anyNear))
      for (int c = 0; c < kBytes; ++c)
        if (anyLane(near[c]))
          exactLevels(w.exactOf(u), taps, [&](int i, Lanes& levels) { levels = pixel[size_t(i) * kBytes + c]; },
                      whole[c]);
    const int group = u & (kLanes - 1), groupStart = u - group;
    if (groupStart + kLanes <= length) {
      for (int c = 0; c < kBytes; ++c) storeLevels(whole[c], staged + (group * kBytes + c) * kLanes);
      if (group == kLanes - 1)
        for (int b = 0; b < kBytes; ++b)
          storeTurned(staged + b * kLanes * kLanes, to, size_t(groupStart) * kBytes + size_t(b) * kLanes);
    } else {
      // A repeated row stores the same levels again.
      for (int c = 0; c < kBytes; ++c)
        for (int r = 0; r < kLanes; ++r) to[r][size_t(u) * kBytes + c] = static_cast<BYTE>(whole[c][r]);
    }
  }
}

// Up to kLanes rows from `y` on of a horizontal pass, made for processors
// with and without AVX2.
TARVEX_CLONES("avx2", "default") void filterRowsFor(int bytes, const Rows& source, const Rows& result, size_t width,
                                                    int length, const Weights& w, int y, int rows, Lanes* samples) {
  if (bytes == 3) filterRowsAt<3>(source, result, width, length, w, y, rows, samples);
  else filterRowsAt<4>(source, result, width, length, w, y, rows, samples);
}

// A buffer of this thread's, kept for its next band: the pool's threads
// live for the run, so a band takes no fresh pages. One of a large page or
// more lies on large pages (a fresh thread then takes a fault or two, not
// hundreds; a smaller one would take a whole page); any is aligned for the
// vectors. `kWhich` tells apart two
// buffers of one type. Not cleared.
template <typename T, int kWhich = 0>
T* threadBuffer(size_t count) {
  constexpr size_t kLargePage = size_t{2} << 20, kAlignment = 64;
  thread_local std::unique_ptr<unsigned char[]> buffer;
  thread_local size_t capacity = 0;
  thread_local uintptr_t start = 0;
  const size_t bytes = count * sizeof(T);
  if (capacity < bytes) {
    const size_t alignment = bytes >= kLargePage ? kLargePage : kAlignment;
    capacity = (bytes + alignment - 1) / alignment * alignment;
    buffer.reset();
    buffer.reset(new unsigned char[capacity + alignment]);
    start = (reinterpret_cast<uintptr_t>(buffer.get()) + alignment - 1) / alignment * alignment;
    if (alignment == kLargePage) preferLargePages(reinterpret_cast<void*>(start), capacity);
  }
  return reinterpret_cast<T*>(start);
}

// Rows [first, end) of a horizontal pass, kLanes at a time.
void filterRows(const Rows& source, const Rows& result, int bytes, size_t width, int length, const Weights& w,
                int first, int end) {
  Lanes* samples = threadBuffer<Lanes>(width * static_cast<size_t>(bytes));
  for (int y = first; y < end; y += kLanes)
    filterRowsFor(bytes, source, result, width, length, w, y, std::min(kLanes, end - y), samples);
}

// kBlock samples from `k` on of an output row of a vertical pass: each lane
// sums the taps down its column in order, in registers. Levels are read as
// bytes or as floats (the same numbers), so both give the same sums.
constexpr size_t kBlock = 4 * kLanes;
constexpr size_t kColumnPiece = 64 * kBlock;  // samples of a row at a time down


template <typename T>
[[gnu::always_inline]] inline void filterBlock(const T* const* from, const Weights& w, int y, size_t k, BYTE* to) {
  const float* weight = w.of(y);
  const int taps = w.count[static_cast<size_t>(y)];
  // Four sums apart, not an array: held in registers.
  Lanes sum0 = {}, sum1 = {}, sum2 = {}, sum3 = {};
  for (int i = 0; i < taps; ++i) {
    const Lanes tap = Lanes{} + weight[i];
    Lanes levels0, levels1, levels2, levels3;
    loadLevels(from[i] + k, levels0);
    loadLevels(from[i] + k + kLanes, levels1);
    loadLevels(from[i] + k + 2 * kLanes, levels2);
    loadLevels(from[i] + k + 3 * kLanes, levels3);
    sum0 += tap * levels0;
    sum1 += tap * levels1;
    sum2 += tap * levels2;
    sum3 += tap * levels3;
  }
  const Lanes sum[4] = {sum0, sum1, sum2, sum3};
  Ints whole[4], near[4];
  for (size_t j = 0; j < 4; ++j) roundLevels(sum[j], w.margin[static_cast<size_t>(y)], whole[j], near[j]);
  if (anyLane(near[0] | near[1] | near[2] | near[3]))
    for (size_t j = 0; j < 4; ++j)
      if (anyLane(near[j]))
        exactLevels(w.exactOf(y), taps, [&](int i, Lanes& levels) { loadLevels(from[i] + k + j * kLanes, levels); },
                    whole[j]);
  for (size_t j = 0; j < 4; ++j) storeLevels(whole[j], to + j * kLanes);
}

// Rows [first, end) of a vertical pass, `line` bytes each, kBlock at a time.
// The rows of levels are padded to whole blocks; of bytes, the last few of a
// row go through a padded copy.
template <typename T>
[[gnu::always_inline]] inline void filterColumnsAt(const RowsOf<T>& source, const Rows& result, size_t line,
                                                   const Weights& w, int first, int end) {
  const T** from = threadBuffer<const T*>(static_cast<size_t>(w.window));
  // The rows go a piece of their width at a time, so that the source rows
  // that the output rows share stay in the processor's cache between them.
  for (size_t start = 0; start < line; start += kColumnPiece) {
    const size_t stop = std::min(line, start + kColumnPiece);
    for (int y = first; y < end; ++y) {
      const int taps = w.count[static_cast<size_t>(y)];
      for (int i = 0; i < taps; ++i) from[i] = source.row(w.first[static_cast<size_t>(y)] + i);
      BYTE* to = result.row(y);
      size_t k = start;
      for (; k + kBlock <= stop; k += kBlock) filterBlock(from, w, y, k, to + k);
      if (k == stop) continue;
      // (Only the end of a row has a part of a block.)
      BYTE block[kBlock];
      if constexpr (std::is_same_v<T, BYTE>) {
        BYTE* tail = threadBuffer<BYTE, 1>(static_cast<size_t>(w.window) * kBlock);
        for (int i = 0; i < taps; ++i) {
          std::memset(tail + size_t(i) * kBlock, 0, kBlock);
          std::memcpy(tail + size_t(i) * kBlock, from[i] + k, line - k);
          from[i] = tail + size_t(i) * kBlock;
        }
        filterBlock(from, w, y, 0, block);
      } else {
        filterBlock(from, w, y, k, block);
      }
      std::memcpy(to + k, block, line - k);
    }
  }
}

// The same, made for processors with and without AVX2, from bytes and from
// levels.
TARVEX_CLONES("avx2", "default") void filterColumns(const Rows& source, const Rows& result, size_t line,
                                                    const Weights& w, int first, int end) {
  filterColumnsAt(source, result, line, w, first, end);
}

TARVEX_CLONES("avx2", "default") void filterColumns(const LevelRows& source, const Rows& result, size_t line,
                                                    const Weights& w, int first, int end) {
  filterColumnsAt(source, result, line, w, first, end);
}

// `line` bytes as levels, then zeros up to `pitch`. Made for processors with
// and without AVX2.
TARVEX_CLONES("avx2", "default") void widenRow(const BYTE* from, size_t line, float* to, size_t pitch) {
  size_t k = 0;
  for (; k + 2 * kLanes <= line; k += 2 * kLanes) {
    Bytes16 bytes;
    std::memcpy(&bytes, from + k, sizeof bytes);
    Lanes low, high;
    widenSixteen(bytes, low, high);
    std::memcpy(to + k, &low, sizeof low);
    std::memcpy(to + k + kLanes, &high, sizeof high);
  }
  for (; k < line; ++k) to[k] = from[k];
  for (; k < pitch; ++k) to[k] = 0;
}

// The weights of one axis, made once for each (filter, length, source
// length) a thread meets in a row: a folder of pictures of one size builds
// its tables once.
std::shared_ptr<const Weights> weightsOf(BandPool& pool, FREE_IMAGE_FILTER filter, int length, int sourceLength) {
  struct Kept {
    FREE_IMAGE_FILTER filter;
    int length, sourceLength;
    std::shared_ptr<const Weights> weights;
  };
  thread_local Kept kept[2];
  for (const Kept& k : kept)
    if (k.weights && k.filter == filter && k.length == length && k.sourceLength == sourceLength) return k.weights;
  kept[1] = std::move(kept[0]);
  kept[0] = {filter, length, sourceLength,
             std::make_shared<const Weights>(weightsFor(pool, filter, length, sourceLength))};
  return kept[0].weights;
}

// A ring of levels of up to this many bytes a thread stays in its
// processor's cache; a pass down that would need more (a picture made
// many times smaller) reads bytes instead.
constexpr size_t kLevelRingBytes = size_t{4} << 20;

// The rows of a ring for a pass down with `down` from rows that are `step`
// times as many as the output's: those of kLanes output rows and a margin,
// rounded up to a power of two.
size_t ringRows(const Weights& down, double step) {
  size_t rows = 1;
  while (rows < static_cast<size_t>(std::ceil(step * kLanes)) + static_cast<size_t>(down.window) + 2) rows *= 2;
  return rows;
}

// Output rows [first, end) of a pass down with `down`, kLanes at a time,
// through `ring`: `make(a, b)` puts the rows [a, b) of what is filtered down
// into it as the output rows reach them, each once; then `put(y, last)`
// makes the output rows [y, last).
template <typename T, typename Make, typename Put>
void slideDown(const Weights& down, const RowsOf<T>& ring, int first, int end, const Make& make, const Put& put) {
  const int capacity = static_cast<int>(ring.mask + 1);
  int made = 0, madeEnd = 0;  // the rows [made, madeEnd) are in the ring
  for (int y = first; y < end; y += kLanes) {
    const int last = std::min(end, y + kLanes);
    int low = INT_MAX, high = 0;
    for (int v = y; v < last; ++v) {
      if (down.count[static_cast<size_t>(v)] == 0) continue;
      low = std::min(low, down.first[static_cast<size_t>(v)]);
      high = std::max(high, down.first[static_cast<size_t>(v)] + down.count[static_cast<size_t>(v)]);
    }
    if (low < high) {
      if (low < made || low >= madeEnd) made = madeEnd = low;
      if (high > madeEnd) {
        make(madeEnd, high);
        madeEnd = high;
      }
      made = std::max(made, madeEnd - capacity);
    }
    put(y, last);
  }
}

// A ring of levels of `rows` rows of `line` bytes, or none (bits null) when
// it would not stay in the cache.
LevelRows levelRing(size_t rows, size_t line) {
  const size_t pitch = (line + kBlock - 1) / kBlock * kBlock;
  if (rows * pitch * sizeof(float) > kLevelRingBytes) return {nullptr, 0, 0};
  return {threadBuffer<float>(rows * pitch), pitch, rows - 1};
}

// The rows [a, b) of `from` as levels in `ring`.
void widenRows(const Rows& from, size_t line, const LevelRows& ring, int a, int b) {
  for (int y = a; y < b; ++y) widenRow(from.row(y), line, ring.row(y), ring.pitch);
}

// Output rows [first, end) of a pass down from `source` into `to` (rows of
// `line` bytes), kLanes at a time, each group handed to `then(y, last)`:
// through a ring of levels, each source row widened once, when it fits the
// cache.
template <typename Then>
void filterDown(const Rows& source, const Rows& to, size_t line, const Weights& down, double step, int first,
                int end, const Then& then) {
  const LevelRows ring = levelRing(ringRows(down, step), line);
  if (!ring.bits) {
    for (int y = first; y < end; y += kLanes) {
      const int last = std::min(end, y + kLanes);
      filterColumns(source, to, line, down, y, last);
      then(y, last);
    }
    return;
  }
  slideDown(
      down, ring, first, end, [&](int a, int b) { widenRows(source, line, ring, a, b); },
      [&](int y, int last) {
        filterColumns(ring, to, line, down, y, last);
        then(y, last);
      });
}

// Output rows [first, end) of a picture filtered across and then down: the
// rows across are made into a ring as the rows down reach them, each once,
// kLanes at a time through rows of bytes, then widened to levels.
void acrossThenDown(FIBITMAP* source, FIBITMAP* result, const Weights& across, const Weights& down, int first,
                    int end) {
  const int bytes = static_cast<int>(FreeImage_GetBPP(source) / 8);
  const int length = static_cast<int>(FreeImage_GetWidth(result));
  const size_t width = FreeImage_GetWidth(source), line = static_cast<size_t>(length) * static_cast<size_t>(bytes);
  const size_t rows = ringRows(down, double(FreeImage_GetHeight(source)) / double(FreeImage_GetHeight(result)));
  const Rows from = rowsOf(source), to = rowsOf(result);
  const LevelRows levels = levelRing(rows, line);
  if (!levels.bits) {
    const Rows ring{threadBuffer<BYTE>(rows * line), line, rows - 1};
    return slideDown(
        down, ring, first, end, [&](int a, int b) { filterRows(from, ring, bytes, width, length, across, a, b); },
        [&](int y, int last) { filterColumns(ring, to, line, down, y, last); });
  }
  const Rows staged{threadBuffer<BYTE>(kLanes * line), line, kLanes - 1};
  auto make = [&](int a, int b) {
    for (int y = a; y < b; y += kLanes) {
      const int last = std::min(b, y + kLanes);
      filterRows(from, staged, bytes, width, length, across, y, last);
      widenRows(staged, line, levels, y, last);
    }
  };
  slideDown(down, levels, first, end, make, [&](int y, int last) { filterColumns(levels, to, line, down, y, last); });
}

// Output rows [first, end) of a picture filtered down and then across, kLanes
// rows at a time through as many rows of the source's width.
void downThenAcross(FIBITMAP* source, FIBITMAP* result, const Weights& down, const Weights& across, int first,
                    int end) {
  const int bytes = static_cast<int>(FreeImage_GetBPP(source) / 8);
  const size_t width = FreeImage_GetWidth(source), line = width * static_cast<size_t>(bytes);
  const int length = static_cast<int>(FreeImage_GetWidth(result));
  const double step = double(FreeImage_GetHeight(source)) / double(FreeImage_GetHeight(result));
  // Row y of a group at (y & 7): a ring of eight rows.
  const Rows staged{threadBuffer<BYTE>(kLanes * line), line, kLanes - 1};
  const Rows from = rowsOf(source), to = rowsOf(result);
  filterDown(from, staged, line, down, step, first, end,
             [&](int y, int last) { filterRows(staged, to, bytes, width, length, across, y, last); });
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
  const std::shared_ptr<const Weights> w = weightsOf(pool, filter, length, horizontal ? width : height);
  FIBITMAP* to = result.get();
  const size_t line = FreeImage_GetLine(to);
  fillInBands(pool, source, to, [&](int first, int end) {
    if (horizontal) filterRows(rowsOf(source), rowsOf(to), static_cast<int>(bpp / 8), size_t(width), length, *w, first, end);
    else filterDown(rowsOf(source), rowsOf(to), line, *w, double(height) / double(length), first, end, [](int, int) {});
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
  const std::shared_ptr<const Weights> across = weightsOf(pool, filter, width, sourceWidth);
  const std::shared_ptr<const Weights> down = weightsOf(pool, filter, height, sourceHeight);
  FIBITMAP* to = result.get();
  fillInBands(pool, source, to, [&](int first, int end) {
    if (width <= sourceWidth) acrossThenDown(source, to, *across, *down, first, end);
    else downThenAcross(source, to, *down, *across, first, end);
  });
  return result;
}

}  // namespace tarvex
