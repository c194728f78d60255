#include "engine/stages/smooth_turn.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "engine/pool/bands.h"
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

// Rows go four at a time, columns eight (one cache line of each row).
constexpr int kRowLanes = 4;
constexpr int kColumnLanes = 8;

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

// The coefficients of one channel of `image`, rows from the top.
bool channelCoefficients(FIBITMAP* image, int channel, double* coeff) {
  const long width = FreeImage_GetWidth(image), height = FreeImage_GetHeight(image);
  const unsigned bytes = FreeImage_GetBPP(image) / 8;
  const size_t across = static_cast<size_t>(width);
  bool ok = forEachBand(static_cast<int>(height), [&](int first, int end) {
    for (long r = first; r < end; ++r) {
      const BYTE* line = FreeImage_GetScanLine(image, static_cast<int>(height - 1 - r)) + channel;
      double* row = coeff + static_cast<size_t>(r) * across;
      for (long x = 0; x < width; ++x) row[x] = line[x * bytes];
    }
    linesToCoefficients<kRowLanes>({coeff, width, 1, across}, first, end, across);
    return true;
  });
  const int groups = static_cast<int>((width + kColumnLanes - 1) / kColumnLanes);
  return ok && forEachPiece(groups, [&](int first, int end) {
    linesToCoefficients<kColumnLanes>({coeff, height, across, 1}, long{first} * kColumnLanes,
                                      std::min<long>(width, long{end} * kColumnLanes), 1);
    return true;
  });
}

// Index k mirrored into [0, n), FreeImage's border rule.
long mirrored(long k, long n) {
  if (n == 1) return 0;
  const long period = 2 * n - 2;
  k = k < 0 ? -k - period * (-k / period) : k - period * (k / period);
  return n <= k ? period - k : k;
}

// The four cubic weights at fraction `w` past the second tap.
void cubicWeights(double w, double* weight) {
  weight[3] = (1.0 / 6.0) * w * w * w;
  weight[0] = (1.0 / 6.0) + (1.0 / 2.0) * w * (w - 1.0) - weight[3];
  weight[2] = w + weight[0] - 2.0 * weight[3];
  weight[1] = 1.0 - weight[0] - weight[2] - weight[3];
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

// The spline of `coeff` (width x height) at (x, y). Inside the picture the
// sixteen taps are read straight; a sum that starts from the first product
// instead of from 0 has the same value (only the sign of a zero can differ,
// and no byte shows it).
double splineAt(const double* coeff, long width, long height, double x, double y) {
  const long i = floorOf(x) - 1, j = floorOf(y) - 1;
  double wx[4], wy[4];
  cubicWeights(x - static_cast<double>(i + 1), wx);
  cubicWeights(y - static_cast<double>(j + 1), wy);
  if (i >= 0 && i + 3 < width && j >= 0 && j + 3 < height) {
    const double* p = coeff + j * width + i;
    auto across = [&](const double* q) { return wx[0] * q[0] + wx[1] * q[1] + wx[2] * q[2] + wx[3] * q[3]; };
    return wy[0] * across(p) + wy[1] * across(p + width) + wy[2] * across(p + 2 * width) +
           wy[3] * across(p + 3 * width);
  }
  long xs[4], ys[4];
  taps(i, width, xs);
  taps(j, height, ys);
  double value = 0.0;
  for (int r = 0; r < 4; ++r) {
    const double* p = coeff + ys[r] * width;
    double across = 0.0;
    for (int c = 0; c < 4; ++c) across += wx[c] * p[xs[c]];
    value += wy[r] * across;
  }
  return value;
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
// first-level cache while it is written.
constexpr long kTile = 32;

// Two lanes of doubles: the compiler's vectors, each lane computed with the
// very operations of the scalar code.
typedef double Pair __attribute__((vector_size(16)));

// The four cubic weights of two pixels at once (cubicWeights lane by lane).
void cubicWeights(Pair w, Pair* weight) {
  const Pair sixth = {1.0 / 6.0, 1.0 / 6.0}, half = {1.0 / 2.0, 1.0 / 2.0};
  weight[3] = sixth * w * w * w;
  weight[0] = sixth + half * w * (w - 1.0) - weight[3];
  weight[2] = w + weight[0] - 2.0 * weight[3];
  weight[1] = 1.0 - weight[0] - weight[2] - weight[3];
}

// The spline at two points inside the picture whose first taps are (i, j)
// and (k, l): splineAt's interior sums, lane by lane.
Pair splinePairInside(const double* coeff, long width, const double* x, const double* y, long i, long j, long k,
                      long l) {
  Pair wx[4], wy[4];
  cubicWeights(Pair{x[0] - static_cast<double>(i + 1), x[1] - static_cast<double>(k + 1)}, wx);
  cubicWeights(Pair{y[0] - static_cast<double>(j + 1), y[1] - static_cast<double>(l + 1)}, wy);
  const double* p = coeff + j * width + i;
  const double* q = coeff + l * width + k;
  auto across = [&](long row) {
    const double *a = p + row * width, *b = q + row * width;
    return wx[0] * Pair{a[0], b[0]} + wx[1] * Pair{a[1], b[1]} + wx[2] * Pair{a[2], b[2]} + wx[3] * Pair{a[3], b[3]};
  };
  return wy[0] * across(0) + wy[1] * across(1) + wy[2] * across(2) + wy[3] * across(3);
}

BYTE turnedByte(double p) { return static_cast<BYTE>(std::clamp(static_cast<int>(p + 0.5), 0, 255)); }

// One channel of the rows [top, bottom) of `result`, columns [left, right):
// two pixels at a time where both read inside the picture.
void turnTile(const double* coeff, const TurnGeometry& g, FIBITMAP* result, int channel, long top, long bottom,
              long left, long right) {
  const long width = FreeImage_GetWidth(result), height = FreeImage_GetHeight(result);
  const unsigned bytes = FreeImage_GetBPP(result) / 8;
  auto inside = [&](long i, long j) { return i >= 0 && i + 3 < width && j >= 0 && j + 3 < height; };
  for (long r = top; r < bottom; ++r) {
    BYTE* line = FreeImage_GetScanLine(result, static_cast<int>(height - 1 - r)) + channel;
    const double x0 = g.a12 * static_cast<double>(r) + g.shiftX;
    const double y0 = g.a22 * static_cast<double>(r) + g.shiftY;
    long x = left;
    for (; x + 1 < right; x += 2) {
      const double xs[2] = {x0 + g.a11 * static_cast<double>(x), x0 + g.a11 * static_cast<double>(x + 1)};
      const double ys[2] = {y0 + g.a21 * static_cast<double>(x), y0 + g.a21 * static_cast<double>(x + 1)};
      const long i = floorOf(xs[0]) - 1, j = floorOf(ys[0]) - 1, k = floorOf(xs[1]) - 1, l = floorOf(ys[1]) - 1;
      if (inside(i, j) && inside(k, l)) {
        const Pair p = splinePairInside(coeff, width, xs, ys, i, j, k, l);
        line[x * bytes] = turnedByte(p[0]);
        line[(x + 1) * bytes] = turnedByte(p[1]);
      } else {
        line[x * bytes] = turnedByte(splineAt(coeff, width, height, xs[0], ys[0]));
        line[(x + 1) * bytes] = turnedByte(splineAt(coeff, width, height, xs[1], ys[1]));
      }
    }
    if (x < right)
      line[x * bytes] =
          turnedByte(splineAt(coeff, width, height, x0 + g.a11 * static_cast<double>(x), y0 + g.a21 * static_cast<double>(x)));
  }
}

// Writes one channel of every turned row.
bool turnChannel(const double* coeff, const TurnGeometry& g, FIBITMAP* result, int channel) {
  const long width = FreeImage_GetWidth(result), height = FreeImage_GetHeight(result);
  return forEachBand(static_cast<int>(height), [&](int first, int end) {
    for (long top = first; top < end; top += kTile)
      for (long left = 0; left < width; left += kTile)
        turnTile(coeff, g, result, channel, top, std::min<long>(end, top + kTile), left, std::min(width, left + kTile));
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

Bitmap smoothTurn(FIBITMAP* image, int angle) {
  const unsigned bpp = image ? FreeImage_GetBPP(image) : 0;
  if (bpp != 24 && bpp != 32) return nullptr;
  const long width = FreeImage_GetWidth(image), height = FreeImage_GetHeight(image);
  Bitmap result = allocateTurned(image);
  // One channel's coefficients at a time: 8 bytes a pixel, reused.
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::unique_ptr<double[]> coeff(new (std::nothrow) double[count]);
  if (!result || !coeff) return nullptr;
  preferLargePages(coeff.get(), count * sizeof(double));
  const TurnGeometry g = turnGeometry(angle, width / 2.0, height / 2.0);
  for (int channel = 0; channel < static_cast<int>(bpp / 8); ++channel)
    if (!channelCoefficients(image, channel, coeff.get()) || !turnChannel(coeff.get(), g, result.get(), channel))
      return nullptr;
  return result;
}

}  // namespace tarvex
