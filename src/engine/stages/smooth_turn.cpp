#include "engine/stages/smooth_turn.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "engine/pool/bands.h"
#include "engine/stages/processor_copies.h"
#include "platform/large_pages.h"

namespace tarvex {

namespace {

// Cubic B-spline interpolation (Unser, Aldroubi and Eden): the samples of a
// channel become spline coefficients through one causal and one anticausal
// recursion along each row and then each column, with mirror borders; a
// turned pixel is then a 4 x 4 weighted sum of coefficients. Every sum is
// taken in FreeImage's order and in double precision, so the bytes are those
// of its serial turn; the rows, the columns and the turned rows are shared out
// as bands, each written by one thread only.

struct CubicSpline {
  double pole;
  double gain;   // (1 - pole)(1 - 1 / pole)
  long horizon;  // terms of the causal start that still count in a double
};

const CubicSpline& cubicSpline() {
  static const CubicSpline spline = [] {
    CubicSpline s{};
    s.pole = std::sqrt(3.0) - 2.0;
    s.gain = (1.0 - s.pole) * (1.0 - 1.0 / s.pole);
    s.horizon = static_cast<long>(std::ceil(std::log(DBL_EPSILON) / std::log(std::fabs(s.pole))));
    return s;
  }();
  return spline;
}

// `kLanes` lines of `n` elements: element k of lane l is at
// c + k * step + l * laneStep. Several lines go in step so that their
// recursions overlap; each lane sees the operations of a line done alone.
struct Lines {
  double* c;
  long n;
  size_t step;
  size_t laneStep;
  double* at(long k, int lane) const { return c + static_cast<size_t>(k) * step + static_cast<size_t>(lane) * laneStep; }
};

// The causal start of each lane, for the mirror border, from the samples
// times the gain.
template <int kLanes>
void causalStart(const Lines& lines, double* start) {
  const CubicSpline& s = cubicSpline();
  const double z = s.pole;
  const long n = lines.n;
  auto gained = [&](long k, int l) { return *lines.at(k, l) * s.gain; };
  if (s.horizon < n) {
    double zn = z;
    for (int l = 0; l < kLanes; ++l) start[l] = gained(0, l);
    for (long k = 1; k < s.horizon; ++k, zn *= z)
      for (int l = 0; l < kLanes; ++l) start[l] += zn * gained(k, l);
    return;
  }
  // A short line: the whole mirrored line, in closed form.
  double zn = z, iz = 1.0 / z, z2n = std::pow(z, static_cast<double>(n - 1));
  for (int l = 0; l < kLanes; ++l) start[l] = gained(0, l) + z2n * gained(n - 1, l);
  z2n *= z2n * iz;
  for (long k = 1; k <= n - 2; ++k, zn *= z, z2n *= iz)
    for (int l = 0; l < kLanes; ++l) start[l] += (zn + z2n) * gained(k, l);
  for (int l = 0; l < kLanes; ++l) start[l] = start[l] / (1.0 - zn * zn);
}

// Samples to coefficients, in place. The gain is applied to each sample as
// the causal pass reaches it: the same products as a pass of its own.
template <int kLanes>
void toCoefficients(const Lines& lines) {
  const long n = lines.n;
  if (n == 1) return;
  const CubicSpline& s = cubicSpline();
  const double z = s.pole;
  double start[kLanes];
  causalStart<kLanes>(lines, start);
  for (int l = 0; l < kLanes; ++l) *lines.at(0, l) = start[l];
  for (long k = 1; k < n; ++k)
    for (int l = 0; l < kLanes; ++l) *lines.at(k, l) = *lines.at(k, l) * s.gain + z * *lines.at(k - 1, l);
  const double end = z / (z * z - 1.0);
  for (int l = 0; l < kLanes; ++l) *lines.at(n - 1, l) = end * (z * *lines.at(n - 2, l) + *lines.at(n - 1, l));
  for (long k = n - 2; k >= 0; --k)
    for (int l = 0; l < kLanes; ++l) *lines.at(k, l) = z * (*lines.at(k + 1, l) - *lines.at(k, l));
}

// Columns go 32 doubles at a time (four cache lines of each row): their
// recursions overlap.
constexpr int kColumnLanes = 32;

// Coefficients along the lines [first, end) of `kLanes` at a time, the rest
// one by one.
template <int kLanes>
void linesToCoefficients(Lines lines, long first, long end, size_t lineStep) {
  for (long i = first; i < end;) {
    Lines at = lines;
    at.c = lines.c + static_cast<size_t>(i) * lineStep;
    if (i + kLanes <= end) {
      toCoefficients<kLanes>(at);
      i += kLanes;
    } else {
      toCoefficients<1>(at);
      ++i;
    }
  }
}

// The coefficients of one row of `kBytes` bytes a pixel, its channels in
// step.
template <int kBytes>
void rowCoefficients(const BYTE* line, double* row, long width) {
  for (long x = 0; x < width * kBytes; ++x) row[x] = line[x];
  toCoefficients<kBytes>({row, width, kBytes, 1});
}

// The coefficients of every channel of `image`, rows from the top, the
// channels of a pixel side by side: a turned pixel then reads its taps and
// takes its weights once for all of them.
bool planeCoefficients(BandPool& pool, FIBITMAP* image, int channels, double* coeff) {
  const long width = FreeImage_GetWidth(image), height = FreeImage_GetHeight(image);
  const size_t across = static_cast<size_t>(width) * static_cast<size_t>(channels);
  bool ok = forEachBand(pool, static_cast<int>(height), [&](int first, int end) {
    for (long r = first; r < end; ++r) {
      const BYTE* line = FreeImage_GetScanLine(image, static_cast<int>(height - 1 - r));
      double* row = coeff + static_cast<size_t>(r) * across;
      if (channels == 3) rowCoefficients<3>(line, row, width);
      else rowCoefficients<4>(line, row, width);
    }
    return true;
  });
  const int groups = static_cast<int>((across + kColumnLanes - 1) / kColumnLanes);
  return ok && forEachPiece(pool, groups, [&](int first, int end) {
    linesToCoefficients<kColumnLanes>({coeff, height, across, 1}, long{first} * kColumnLanes,
                                      std::min<long>(static_cast<long>(across), long{end} * kColumnLanes), 1);
    return true;
  });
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

// The four taps from `first` on, mirrored where they leave [0, n).
void taps(long first, long n, long* index) {
  if (first >= 0 && first + 3 < n) {
    for (int k = 0; k < 4; ++k) index[k] = first + k;
    return;
  }
  for (int k = 0; k < 4; ++k) index[k] = mirrored(first + k, n);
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

// Turned rows are written in square tiles of this many pixels a side: the
// coefficients a tile reads (a turned square a little larger) stay in the
// caches while it is written.
constexpr long kTile = 32;

// Two doubles: the compiler's vectors, each lane computed with the very
// operations of the scalar code.
typedef double Pair __attribute__((vector_size(16)));

// The four cubic weights at fraction `w` past the second tap, for two
// fractions at once.
void cubicWeights(Pair w, Pair* weight) {
  const Pair sixth = {1.0 / 6.0, 1.0 / 6.0}, half = {1.0 / 2.0, 1.0 / 2.0};
  weight[3] = sixth * w * w * w;
  weight[0] = sixth + half * w * (w - 1.0) - weight[3];
  weight[2] = w + weight[0] - 2.0 * weight[3];
  weight[1] = 1.0 - weight[0] - weight[2] - weight[3];
}

// The channels of one pixel as four doubles: the compiler's vectors, each
// lane computed with the very operations of one channel's scalar sum.
typedef double Quad __attribute__((vector_size(32)));

// The rows [top, bottom) of `result`, columns [left, right), every channel
// of a pixel at once. Each channel's value is FreeImage's sum, weights times
// taps row by row from the first product (a sum started from 0 has the same
// value; only the sign of a zero can differ, and no byte shows it); taps that
// leave the picture are mirrored back into it.
template <int kChannels>
[[gnu::always_inline]] inline void turnTileOf(const double* coeff, const TurnGeometry& g, FIBITMAP* result, long top,
                                              long bottom, long left, long right) {
  const long width = FreeImage_GetWidth(result), height = FreeImage_GetHeight(result);
  const size_t across = static_cast<size_t>(width) * kChannels;
  for (long r = top; r < bottom; ++r) {
    BYTE* line = FreeImage_GetScanLine(result, static_cast<int>(height - 1 - r));
    const double x0 = g.a12 * static_cast<double>(r) + g.shiftX;
    const double y0 = g.a22 * static_cast<double>(r) + g.shiftY;
    for (long x = left; x < right; ++x) {
      const double sx = x0 + g.a11 * static_cast<double>(x), sy = y0 + g.a21 * static_cast<double>(x);
      const long i = floorOf(sx) - 1, j = floorOf(sy) - 1;
      // The weights across in the first lane, down in the second.
      Pair weight[4];
      cubicWeights(Pair{sx - static_cast<double>(i + 1), sy - static_cast<double>(j + 1)}, weight);
      const double wx[4] = {weight[0][0], weight[1][0], weight[2][0], weight[3][0]};
      const double wy[4] = {weight[0][1], weight[1][1], weight[2][1], weight[3][1]};
      long xs[4], ys[4];
      taps(i, width, xs);
      taps(j, height, ys);
      // The four doubles of a tap (the plane ends in padding, so the last
      // pixel's read stays inside it), at any alignment: a copy the compiler
      // makes one unaligned load.
      const auto tap = [&](const double* row, int c, Quad& four) {
        std::memcpy(&four, row + xs[c] * kChannels, sizeof four);
      };
      Quad value = {};
      for (int k = 0; k < 4; ++k) {
        const double* row = coeff + static_cast<size_t>(ys[k]) * across;
        Quad four;
        tap(row, 0, four);
        Quad sum = wx[0] * four;
        for (int c = 1; c < 4; ++c) {
          tap(row, c, four);
          sum += wx[c] * four;
        }
        value = k == 0 ? wy[0] * sum : value + wy[k] * sum;
      }
      // Each lane rounded as FreeImage does: p + 0.5 truncated, then clamped.
      typedef int Ints __attribute__((vector_size(16)));
      Ints whole = __builtin_convertvector(value + 0.5, Ints);
      whole = whole < 0 ? 0 : whole;
      whole = whole > 255 ? 255 : whole;
      BYTE* pixel = line + x * kChannels;
      for (int c = 0; c < kChannels; ++c) pixel[c] = static_cast<BYTE>(whole[c]);
    }
  }
}

// A tile of 3 or 4 channels, made for processors with and without AVX.
TARVEX_CLONES("avx", "default") void turnTile(int channels, const double* coeff,
                                                                const TurnGeometry& g, FIBITMAP* result, long top,
                                                                long bottom, long left, long right) {
  if (channels == 3) turnTileOf<3>(coeff, g, result, top, bottom, left, right);
  else turnTileOf<4>(coeff, g, result, top, bottom, left, right);
}

// Writes every turned row.
bool turnPlane(BandPool& pool, const double* coeff, int channels, const TurnGeometry& g, FIBITMAP* result) {
  const long width = FreeImage_GetWidth(result), height = FreeImage_GetHeight(result);
  return forEachBand(pool, static_cast<int>(height), [&](int first, int end) {
    for (long top = first; top < end; top += kTile)
      for (long left = 0; left < width; left += kTile)
        turnTile(channels, coeff, g, result, top, std::min<long>(end, top + kTile), left, std::min(width, left + kTile));
    return true;
  });
}

// FreeImage's bitmap for the turn, not cleared: its padding is, as
// FreeImage's is, and every pixel is written by the channels.
Bitmap allocateTurned(FIBITMAP* image) {
  const int width = static_cast<int>(FreeImage_GetWidth(image)), height = static_cast<int>(FreeImage_GetHeight(image));
  Bitmap result(allocateForBands(width, height, static_cast<int>(FreeImage_GetBPP(image)), FI_RGBA_RED_MASK,
                                 FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK));
  if (!result) return nullptr;
  const size_t line = FreeImage_GetLine(result.get()), pitch = FreeImage_GetPitch(result.get());
  if (line < pitch)
    for (int y = 0; y < height; ++y) std::memset(FreeImage_GetScanLine(result.get(), y) + line, 0, pitch - line);
  FreeImage_CloneMetadata(result.get(), image);
  return result;
}

}  // namespace

Bitmap smoothTurn(BandPool& pool, FIBITMAP* image, int angle) {
  const unsigned bpp = image ? FreeImage_GetBPP(image) : 0;
  if (bpp != 24 && bpp != 32) return nullptr;
  const long width = FreeImage_GetWidth(image), height = FreeImage_GetHeight(image);
  const int channels = static_cast<int>(bpp / 8);
  Bitmap result = allocateTurned(image);
  // 8 bytes a channel, and the padding of one pixel's read past the end.
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels) + 4;
  std::unique_ptr<double[]> coeff(new (std::nothrow) double[count]);
  if (!result || !coeff) return nullptr;
  preferLargePages(coeff.get(), count * sizeof(double));
  std::fill(coeff.get() + count - 4, coeff.get() + count, 0.0);
  const TurnGeometry g = turnGeometry(angle, width / 2.0, height / 2.0);
  if (!planeCoefficients(pool, image, channels, coeff.get()) || !turnPlane(pool, coeff.get(), channels, g, result.get()))
    return nullptr;
  return result;
}

}  // namespace tarvex
