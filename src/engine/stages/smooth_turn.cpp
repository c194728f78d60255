#include "engine/stages/smooth_turn.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include <emmintrin.h>

#include "engine/pool/bands.h"
#include "engine/stages/processor_copies.h"

namespace tarvex {

namespace {

// Cubic B-spline interpolation (Unser, Aldroubi and Eden): the samples of a
// channel become spline coefficients through one causal and one anticausal
// recursion along each row and then each column, with mirror borders; a
// turned pixel is then a 4 x 4 weighted sum of coefficients.
//
// The result is made cell by cell, each on one thread: a cell is a square
// of the source, and makes the turned pixels that read it. It needs the
// coefficients of a small window only: the recursions fade by the pole
// (0.27) each pixel, so a window that reaches kMargin pixels past the cell's
// taps, started from its own samples where it cuts the picture, gives them to
// well within a float's precision; where the window meets the picture's
// border it starts as FreeImage's whole line does. The window stays in the
// processor's cache, and no plane of coefficients is made: the turn costs a
// pass over the result and little memory. Floats and the cut windows make a
// sum differ from FreeImage's double one by far less than a level, so a byte
// differs by one at most, where the sum falls next to a half; the cells do
// not depend on the threads, so neither do the bytes.

struct CubicSpline {
  float pole;
  float gain;    // (1 - pole)(1 - 1 / pole): the turn's weights take it
  long horizon;  // terms of the causal start FreeImage takes at a border
};

const CubicSpline& cubicSpline() {
  static const CubicSpline spline = [] {
    const double pole = std::sqrt(3.0) - 2.0;
    return CubicSpline{static_cast<float>(pole), static_cast<float>((1.0 - pole) * (1.0 - 1.0 / pole)),
                       static_cast<long>(std::ceil(std::log(DBL_EPSILON) / std::log(std::fabs(pole))))};
  }();
  return spline;
}

// The channels of one pixel as four floats (the fourth 0 for 24 bits).
typedef float Quad __attribute__((vector_size(16)));

// Pixels past a window's cut whose coefficients it still works out: the
// error of a cut start fades to pole^kMargin (1e-7) of a coefficient.
constexpr long kMargin = 12;

// The result is made cell by cell: a cell is a square of this many pixels a
// side of the source, and takes every turned pixel whose first tap past
// the middle falls in it; its window (the cell, its taps and margins) fits
// a core's cache.
constexpr long kCell = 192;

// `kLanes` lines of `n` pixels in a window: pixel k of lane l is at
// c + k * step + l * laneStep. Lines go in step so that their recursions
// overlap.
struct Lines {
  Quad* c;
  long n;
  size_t step;
  size_t laneStep;
  Quad& at(long k, int lane) const { return c[static_cast<size_t>(k) * step + static_cast<size_t>(lane) * laneStep]; }
};

// The causal start at the picture's border: FreeImage's mirror sum over the
// first `horizon` samples, or over the whole mirrored line when shorter. The
// gain of each line is left out: the down weights of a pixel carry both.
template <int kLanes>
void borderStart(const Lines& lines, Quad* start) {
  const CubicSpline& s = cubicSpline();
  const float z = s.pole;
  const long n = lines.n;
  auto gained = [&](long k, int l) { return lines.at(k, l); };
  if (s.horizon < n) {
    float zn = z;
    for (int l = 0; l < kLanes; ++l) start[l] = gained(0, l);
    for (long k = 1; k < s.horizon; ++k, zn *= z)
      for (int l = 0; l < kLanes; ++l) start[l] += zn * gained(k, l);
    return;
  }
  float zn = z, iz = 1.0f / z, z2n = std::pow(z, static_cast<float>(n - 1));
  for (int l = 0; l < kLanes; ++l) start[l] = gained(0, l) + z2n * gained(n - 1, l);
  z2n *= z2n * iz;
  for (long k = 1; k <= n - 2; ++k, zn *= z, z2n *= iz)
    for (int l = 0; l < kLanes; ++l) start[l] += (zn + z2n) * gained(k, l);
  for (int l = 0; l < kLanes; ++l) start[l] = start[l] / (1.0f - zn * zn);
}

// Samples to coefficients, in place. `border`: the line starts at the
// picture's first pixel (else at a cut, started from its own sample). The
// end takes the mirror rule: exact at the picture's border, faded at a cut.
template <int kLanes>
[[gnu::always_inline]] inline void toCoefficients(const Lines& lines, bool border) {
  const long n = lines.n;
  const CubicSpline& s = cubicSpline();
  // A line of one sample is its own coefficient: without the gain the
  // weights put back.
  if (n == 1) {
    for (int l = 0; l < kLanes; ++l) lines.at(0, l) *= 1.0f / s.gain;
    return;
  }
  const float z = s.pole;
  if (border) {
    Quad start[kLanes];
    borderStart<kLanes>(lines, start);
    for (int l = 0; l < kLanes; ++l) lines.at(0, l) = start[l];
  }
  for (long k = 1; k < n; ++k)
    for (int l = 0; l < kLanes; ++l) lines.at(k, l) += z * lines.at(k - 1, l);
  const float end = z / (z * z - 1.0f);
  for (int l = 0; l < kLanes; ++l) lines.at(n - 1, l) = end * (z * lines.at(n - 2, l) + lines.at(n - 1, l));
  for (long k = n - 2; k >= 0; --k)
    for (int l = 0; l < kLanes; ++l) lines.at(k, l) = z * (lines.at(k + 1, l) - lines.at(k, l));
}

// The lines [0, count), `kLanes` at a time and the rest one by one; line i
// starts at lines.c + i * lineStep.
template <int kLanes>
[[gnu::always_inline]] inline void linesToCoefficients(Lines lines, long count, size_t lineStep, bool border) {
  for (long i = 0; i < count;) {
    Lines at = lines;
    at.c = lines.c + static_cast<size_t>(i) * lineStep;
    if (i + kLanes <= count) {
      toCoefficients<kLanes>(at, border);
      i += kLanes;
    } else {
      toCoefficients<1>(at, border);
      ++i;
    }
  }
}

// Index k mirrored into [0, n), FreeImage's border rule.
long mirrored(long k, long n) {
  if (n == 1) return 0;
  const long period = 2 * n - 2;
  if (k < 0) k = -k;
  // Within one period (all but the far corners of a turn) no division.
  if (k >= period) k -= period * (k / period);
  return n <= k ? period - k : k;
}

// floor(v) as a whole number, without a call into the library.
long floorOf(double v) {
  long whole = static_cast<long>(v);
  return static_cast<double>(whole) > v ? whole - 1 : whole;
}

// Where output pixel (x, y) (rows from the top) reads the source: the turn
// about the origin, as FreeImage sets it up.
struct TurnGeometry {
  double a11, a12, a21, a22, shiftX, shiftY;
};

TurnGeometry turnGeometry(double angle, double originX, double originY) {
  constexpr double kPi = 3.14159265358979323846264338327950288419716939937510;
  angle *= kPi / 180.0;
  TurnGeometry g{std::cos(angle), -std::sin(angle), std::sin(angle), std::cos(angle), 0, 0};
  g.shiftX = originX - (g.a11 * originX + g.a12 * originY);
  g.shiftY = originY - (g.a21 * originX + g.a22 * originY);
  return g;
}

// A span [first, end) of source pixels along one side.
struct Span {
  long first, end;
};

// The pixels the taps from `low` to `high` read, mirrored into [0, n): one
// span, for mirroring never jumps.
Span tapSpan(long low, long high, long n) {
  if (low >= 0 && high < n) return {low, high + 1};
  if (high - low >= 2 * n) return {0, n};
  Span span{n, 0};
  for (long k = low; k <= high; ++k) {
    const long m = mirrored(k, n);
    span.first = std::min(span.first, m);
    span.end = std::max(span.end, m + 1);
  }
  return span;
}

// The window of coefficients for a span of taps: kMargin more on each side
// within the picture, and at a border at least the samples FreeImage's start
// takes there.
Span windowOf(Span taps, long n) {
  Span window{std::max(0L, taps.first - kMargin), std::min(n, taps.end + kMargin)};
  if (window.first == 0) window.end = std::max(window.end, std::min(n, cubicSpline().horizon));
  return window;
}

// A cell of the source, [left, right) x [top, bottom) (rows from the top,
// unmirrored: the far corners of a turn read past the picture), and the
// window of coefficients its pixels read.
struct Cell {
  long left, right, top, bottom;
  Span across, down;
};

// The window of the cell's taps (the pixel before its first to two past its
// last).
void findWindow(long width, long height, Cell& cell) {
  cell.across = windowOf(tapSpan(cell.left - 1, cell.right + 1, width), width);
  cell.down = windowOf(tapSpan(cell.top - 1, cell.bottom + 1, height), height);
}

// Rows and columns go this many in step: their recursions overlap.
constexpr int kLanes = 8;

// The channels of the pixel at `pixel` as floats; `more`: the byte after it
// may be read too (one load of four bytes).
template <int kBytes>
[[gnu::always_inline]] inline Quad samplesOf(const BYTE* pixel, bool more) {
  if (kBytes == 3 && !more) return Quad{float(pixel[0]), float(pixel[1]), float(pixel[2]), 0.0f};
  int four;
  std::memcpy(&four, pixel, sizeof four);
  const __m128i zero = _mm_setzero_si128();
  const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), zero);
  Quad samples = _mm_cvtepi32_ps(wide);
  if (kBytes == 3) samples[3] = 0.0f;
  return samples;
}

// The coefficients of the window of a cell into `window` (its rows of
// across-width pixels): the samples, then the recursion along each row, then
// along each column.
template <int kBytes>
[[gnu::always_inline]] inline void windowCoefficients(FIBITMAP* image, const Cell& cell, Quad* window) {
  const long height = FreeImage_GetHeight(image);
  const long across = cell.across.end - cell.across.first, down = cell.down.end - cell.down.first;
  const size_t span = static_cast<size_t>(across);
  for (long r = 0; r < down; ++r) {
    const BYTE* pixel = FreeImage_GetScanLine(image, static_cast<int>(height - 1 - (cell.down.first + r))) +
                        cell.across.first * kBytes;
    Quad* row = window + static_cast<size_t>(r) * span;
    for (long x = 0; x < across; ++x, pixel += kBytes) row[x] = samplesOf<kBytes>(pixel, x + 1 < across);
  }
  linesToCoefficients<kLanes>({window, across, 1, span}, down, span, cell.across.first == 0);
  linesToCoefficients<kLanes>({window, down, span, 1}, across, 1, cell.down.first == 0);
}

// The four cubic weights at fraction `f` past the second tap, each a cubic
// in `f` ((1 - f)^3 / 6, (3f^3 - 6f^2 + 4) / 6, (-3f^3 + 3f^2 + 3f + 1) / 6,
// f^3 / 6), for the fraction across (first four lanes) and down (last four).
typedef float Oct __attribute__((vector_size(32)));

[[gnu::always_inline]] inline void cubicWeights(float across, float down, Oct& weights) {
  constexpr float s = 1.0f / 6.0f;
  const Oct f = {across, across, across, across, down, down, down, down};
  // The down weights carry the gains the coefficients left out: each is
  // (1 - pole)(1 - 1 / pole) = (3 - sqrt 3)(3 + sqrt 3) = 6.
  constexpr float g = 6.0f * 6.0f / 6.0f;
  const Oct cube = {-s, 3 * s, -3 * s, s, -g, 3 * g, -3 * g, g};
  const Oct square = {3 * s, -6 * s, 3 * s, 0, 3 * g, -6 * g, 3 * g, 0};
  const Oct linear = {-3 * s, 0, 3 * s, 0, -3 * g, 0, 3 * g, 0};
  const Oct constant = {s, 4 * s, s, 0, g, 4 * g, g, 0};
  weights = ((cube * f + square) * f + linear) * f + constant;
}

// The four taps from `first` on, mirrored where they leave [0, n), as
// offsets into a window that starts at `origin`; `inside`: none leaves it.
[[gnu::always_inline]] inline void taps(long first, long n, long origin, bool inside, long* index) {
  inside = inside || (first >= 0 && first + 3 < n);
  for (int k = 0; k < 4; ++k) index[k] = (inside ? first + k : mirrored(first + k, n)) - origin;
}

// The columns of result row `r` that may read the cell: those where each
// source coordinate (start + step * x) is within its span, two more each
// way for rounding; empty when from > to.
struct Columns {
  long from, to;
};

Columns cellColumns(const TurnGeometry& g, long width, const Cell& cell, long r) {
  double from = 0, to = static_cast<double>(width - 1);
  auto narrow = [&](double start, double step, long low, long high) {
    // A step of next to nothing (a turn by a quarter): all or none.
    if (std::fabs(step) < 1e-9) {
      if (start < static_cast<double>(low) - 1 || start > static_cast<double>(high) + 1) from = 1, to = 0;
      return;
    }
    double p = (static_cast<double>(low) - start) / step, q = (static_cast<double>(high) - start) / step;
    if (p > q) std::swap(p, q);
    from = std::max(from, p - 2), to = std::min(to, q + 2);
  };
  narrow(g.a12 * static_cast<double>(r) + g.shiftX, g.a11, cell.left, cell.right);
  narrow(g.a22 * static_cast<double>(r) + g.shiftY, g.a21, cell.top, cell.bottom);
  if (from > to) return {1, 0};
  return {static_cast<long>(std::ceil(from)), static_cast<long>(std::floor(to))};
}

// The result rows whose pixels may read the cell: the turn back of its
// corners, two more each way.
Columns cellRows(const TurnGeometry& g, long height, const Cell& cell) {
  double low = HUGE_VAL, high = -HUGE_VAL;
  for (long sx : {cell.left, cell.right})
    for (long sy : {cell.top, cell.bottom}) {
      // The inverse of a turn is its transpose.
      const double r = g.a12 * (static_cast<double>(sx) - g.shiftX) + g.a22 * (static_cast<double>(sy) - g.shiftY);
      low = std::min(low, r), high = std::max(high, r);
    }
  return {std::max(0L, static_cast<long>(std::floor(low)) - 2),
          std::min(height - 1, static_cast<long>(std::ceil(high)) + 2)};
}

// Whether any pixel of the result may read the cell.
bool cellUsed(const TurnGeometry& g, long width, long height, const Cell& cell) {
  const Columns rows = cellRows(g, height, cell);
  for (long r = rows.from; r <= rows.to; ++r) {
    const Columns columns = cellColumns(g, width, cell, r);
    if (columns.from <= columns.to) return true;
  }
  return false;
}

// Source positions in whole numbers of 2^-32 pixels: a pixel's is then its
// row's plus its column times a step, exact, and its tap and fraction are
// bits of it (the rounding moves a position by less than 1e-6 pixels).
constexpr int kFraction = 32;

long long fixedPoint(double v) { return static_cast<long long>(std::floor(std::ldexp(v, kFraction) + 0.5)); }

// The pixels of the result that read the cell, every channel at once, from
// its window: the sum of weights times taps, rounded as FreeImage does
// (p + 0.5 truncated, then clamped).
template <int kBytes>
[[gnu::always_inline]] inline void turnPixels(const Quad* window, const TurnGeometry& g, long width, long height,
                                              const Cell& cell, FIBITMAP* result) {
  const size_t span = static_cast<size_t>(cell.across.end - cell.across.first);
  const Columns rows = cellRows(g, height, cell);
  const long long stepX = fixedPoint(g.a11), stepY = fixedPoint(g.a21);
  // Whether every tap of the cell (from the pixel before it to two past it)
  // is in the picture along each side: no mirroring to look for.
  const struct {
    bool across, down;
  } inside{cell.left >= 1 && cell.right + 1 < width, cell.top >= 1 && cell.bottom + 1 < height};
  for (long r = rows.from; r <= rows.to; ++r) {
    BYTE* line = FreeImage_GetScanLine(result, static_cast<int>(height - 1 - r));
    const long long startX = fixedPoint(g.a12 * static_cast<double>(r) + g.shiftX);
    const long long startY = fixedPoint(g.a22 * static_cast<double>(r) + g.shiftY);
    const Columns columns = cellColumns(g, width, cell, r);
    for (long x = columns.from; x <= columns.to; ++x) {
      // Where the pixel reads the source, from its row and column alone, so
      // that each cell finds the same.
      const long long sx = startX + x * stepX, sy = startY + x * stepY;
      const long i = static_cast<long>(sx >> kFraction) - 1, j = static_cast<long>(sy >> kFraction) - 1;
      // Each pixel is the cell's that holds its taps past the middle.
      if (i + 1 < cell.left || i + 1 >= cell.right || j + 1 < cell.top || j + 1 >= cell.bottom) continue;
      Oct weights;
      constexpr float kPart = 1.0f / static_cast<float>(1ll << kFraction);
      const auto part = [](long long v) { return static_cast<float>(v & ((1ll << kFraction) - 1)) * kPart; };
      cubicWeights(part(sx), part(sy), weights);
      long xs[4], ys[4];
      taps(i, width, cell.across.first, inside.across, xs);
      taps(j, height, cell.down.first, inside.down, ys);
      // Two taps of a row at once, two pixels' channels side by side.
      const Oct first = __builtin_shufflevector(weights, weights, 0, 0, 0, 0, 1, 1, 1, 1);
      const Oct second = __builtin_shufflevector(weights, weights, 2, 2, 2, 2, 3, 3, 3, 3);
      Oct sum = {};
      for (int k = 0; k < 4; ++k) {
        const Quad* row = window + static_cast<size_t>(ys[k]) * span;
        const Oct low = __builtin_shufflevector(row[xs[0]], row[xs[1]], 0, 1, 2, 3, 4, 5, 6, 7);
        const Oct high = __builtin_shufflevector(row[xs[2]], row[xs[3]], 0, 1, 2, 3, 4, 5, 6, 7);
        sum += weights[4 + k] * (first * low + second * high);
      }
      const Quad value = __builtin_shufflevector(sum, sum, 0, 1, 2, 3) + __builtin_shufflevector(sum, sum, 4, 5, 6, 7);
      // Truncated, then clamped to bytes by the saturating packs.
      const __m128i whole = _mm_cvttps_epi32(value + 0.5f);
      const __m128i words = _mm_packs_epi32(whole, whole);
      const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
      std::memcpy(line + x * kBytes, &bytes, kBytes);
    }
  }
}

// One cell: its window's coefficients, then its pixels; made for processors
// with and without AVX2.
template <int kBytes>
[[gnu::always_inline]] inline void turnCellOf(FIBITMAP* image, const TurnGeometry& g, Cell cell, Quad* window,
                                              FIBITMAP* result) {
  const long width = FreeImage_GetWidth(image), height = FreeImage_GetHeight(image);
  if (!cellUsed(g, width, height, cell)) return;
  findWindow(width, height, cell);
  windowCoefficients<kBytes>(image, cell, window);
  turnPixels<kBytes>(window, g, width, height, cell, result);
}

TARVEX_CLONES("avx2", "default")
void turnCell(int bytes, FIBITMAP* image, const TurnGeometry& g, const Cell& cell, Quad* window, FIBITMAP* result) {
  if (bytes == 3) turnCellOf<3>(image, g, cell, window, result);
  else turnCellOf<4>(image, g, cell, window, result);
}

// The most pixels a cell's window can hold: its taps' span along each side,
// with margins.
size_t windowPixels(long width, long height) {
  const long reach = std::max(kCell + 4 + 2 * kMargin, cubicSpline().horizon);
  return static_cast<size_t>(std::min(width, reach)) * static_cast<size_t>(std::min(height, reach));
}

// floor(a / b) for b > 0.
long floorDivide(long a, long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The cells along one side: those of the first taps past the middle of the
// result's corners (the extremes of an affine map), a pixel more each way.
Span cellSpan(double a, double b, double c, double d) {
  const double low = std::min({a, b, c, d}), high = std::max({a, b, c, d});
  return {floorDivide(floorOf(low) - 1, kCell), floorDivide(floorOf(high) + 1, kCell) + 1};
}

// Writes every pixel of the result, cell by cell, each cell on one thread;
// each thread keeps one window for its cells, from one picture to the next
// (its pages are then touched once).
bool turnPlane(BandPool& pool, FIBITMAP* image, const TurnGeometry& g, FIBITMAP* result) {
  const long width = FreeImage_GetWidth(result), height = FreeImage_GetHeight(result);
  const double w = static_cast<double>(width - 1), h = static_cast<double>(height - 1);
  const Span across = cellSpan(g.shiftX, g.shiftX + g.a11 * w, g.shiftX + g.a12 * h, g.shiftX + g.a11 * w + g.a12 * h);
  const Span down = cellSpan(g.shiftY, g.shiftY + g.a21 * w, g.shiftY + g.a22 * h, g.shiftY + g.a21 * w + g.a22 * h);
  const long columns = across.end - across.first, cells = columns * (down.end - down.first);
  const int bytes = static_cast<int>(FreeImage_GetBPP(image) / 8);
  const size_t pixels = windowPixels(width, height);
  bool ok = forEachPiece(pool, static_cast<int>(cells), [&](int first, int end) {
    thread_local std::vector<Quad> window;
    if (window.size() < pixels) window.resize(pixels);
    for (long c = first; c < end; ++c) {
      Cell cell{};
      cell.left = (across.first + c % columns) * kCell, cell.right = cell.left + kCell;
      cell.top = (down.first + c / columns) * kCell, cell.bottom = cell.top + kCell;
      turnCell(bytes, image, g, cell, window.data(), result);
    }
    return true;
  });
  // The result is not cleared first: its row padding is, as FreeImage's is.
  const size_t line = FreeImage_GetLine(result), pitch = FreeImage_GetPitch(result);
  return ok && (line == pitch || forEachBand(pool, static_cast<int>(height), [&](int first, int end) {
           for (int y = first; y < end; ++y) std::memset(FreeImage_GetScanLine(result, y) + line, 0, pitch - line);
           return true;
         }));
}

}  // namespace

Bitmap smoothTurn(BandPool& pool, FIBITMAP* image, int angle) {
  const unsigned bpp = image ? FreeImage_GetBPP(image) : 0;
  if (bpp != 24 && bpp != 32) return nullptr;
  const int width = static_cast<int>(FreeImage_GetWidth(image)), height = static_cast<int>(FreeImage_GetHeight(image));
  // FreeImage's bitmap for the turn, not cleared: the cells write every pixel.
  Bitmap result(allocateForBands(width, height, static_cast<int>(bpp), FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                 FI_RGBA_BLUE_MASK));
  if (!result) return nullptr;
  FreeImage_CloneMetadata(result.get(), image);
  const TurnGeometry g = turnGeometry(angle, width / 2.0, height / 2.0);
  if (!turnPlane(pool, image, g, result.get())) return nullptr;
  return result;
}

}  // namespace tarvex
