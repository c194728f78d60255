#include "engine/watermark_turn.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/bands.h"
#include "engine/draw_module.h"

namespace tarvex {

namespace {

// FreeImage turns with this value of pi, and the same sums in the same
// order are done here, so that every offset and weight comes out alike.
constexpr double kPi = 3.1415926535897932384626433832795;

constexpr BYTE kClear[4] = {0, 0, 0, 0};

struct Unload {
  void operator()(FIBITMAP* dib) const { FreeImage_Unload(dib); }
};
using Bitmap = std::unique_ptr<FIBITMAP, Unload>;

FIBITMAP* newMark(int width, int height) {
  return FreeImage_Allocate(width, height, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
}

// One pixel of a skewed row: what stays of `pixel` and what moves over from
// the one before it, each share rounded as FreeImage's shear rounds it (the
// background is transparent black).
inline void skewPixel(const BYTE* pixel, const BYTE* before, double weight, BYTE* out) {
  for (int j = 0; j < 4; ++j) {
    const int moves = static_cast<BYTE>(pixel[j] * weight + 0.5);
    const int arrives = static_cast<BYTE>(before[j] * weight + 0.5);
    out[j] = static_cast<BYTE>(pixel[j] - (moves - arrives));
  }
}

}  // namespace

// A rectangle of 32-bit pixels of one step of the turn, in that step's
// columns and scanlines (0 = bottom); outside it every pixel is clear.
class MarkTurn::Rows {
 public:
  Rows(Span columns, Span lines)
      : column_(columns.first), line_(lines.first), width_(std::max(0, columns.last - columns.first + 1)),
        height_(std::max(0, lines.last - lines.first + 1)),
        bytes_(static_cast<std::size_t>(width_) * height_ * 4) {}

  const BYTE* at(int column, int line) const {
    const int c = column - column_, l = line - line_;
    if (c < 0 || l < 0 || c >= width_ || l >= height_) return kClear;
    return bytes_.data() + (static_cast<std::size_t>(l) * width_ + c) * 4;
  }
  BYTE* put(int column, int line) { return const_cast<BYTE*>(at(column, line)); }

 private:
  int column_, line_, width_, height_;
  std::vector<BYTE> bytes_;
};

MarkTurn::MarkTurn(int width, int height, int angle) : sourceWidth_(width), sourceHeight_(height) {
  double turn = -angle;  // FreeImage's rows run bottom-up, so it turns the other way
  while (turn >= 360) turn -= 360;
  while (turn < 0) turn += 360;
  if (turn > 45 && turn <= 135) quarter_ = 90;
  else if (turn > 135 && turn <= 225) quarter_ = 180;
  else if (turn > 225 && turn <= 315) quarter_ = 270;
  rest_ = turn - quarter_;
  const bool sideways = quarter_ == 90 || quarter_ == 270;
  width0_ = sideways ? height : width;
  height0_ = sideways ? width : height;
  width_ = width0_;
  height_ = height0_;
  if (std::int64_t{width0_} + height0_ > kMaxTurnedMarkSide) {
    width_ = height_ = kMaxTurnedMarkSide + 1;
    return;
  }
  if (rest_ != 0) buildShears();
}

// The offsets and weights of the three shears: per row of the first, per
// column of the second, per row of the third.
void MarkTurn::buildShears() {
  const double radians = rest_ * kPi / double(180);
  const double sine = std::sin(radians), tangent = std::tan(radians / 2);
  const auto w0 = static_cast<unsigned>(width0_), h0 = static_cast<unsigned>(height0_);
  const auto skew = [](double shift) {
    const int whole = static_cast<int>(std::floor(shift));
    return Skew{whole, shift - double(whole)};
  };
  const unsigned width1 = w0 + static_cast<unsigned>(double(h0) * std::fabs(tangent) + 0.5);
  first_.resize(h0);
  for (unsigned u = 0; u < h0; ++u)
    first_[u] = skew(tangent >= 0 ? (u + 0.5) * tangent : (double(u) - h0 + 0.5) * tangent);
  const unsigned height2 = static_cast<unsigned>(double(w0) * std::fabs(sine) + double(h0) * std::cos(radians) + 0.5) + 1;
  second_.resize(width1);
  double offset = sine > 0 ? (w0 - 1.0) * sine : -sine * (double(w0) - width1);
  for (unsigned u = 0; u < width1; ++u, offset -= sine) second_[u] = skew(offset);
  const unsigned width3 = static_cast<unsigned>(double(h0) * std::fabs(sine) + double(w0) * std::cos(radians) + 0.5) + 1;
  third_.resize(height2);
  offset = sine >= 0 ? (w0 - 1.0) * sine * -tangent : tangent * ((w0 - 1.0) * -sine + (1.0 - height2));
  for (unsigned u = 0; u < height2; ++u, offset += tangent) third_[u] = skew(offset);
  width_ = width3;
  height_ = height2;
}

// The rows of the first shear that the columns `columns` of the second need
// for its scanlines [firstLine, endLine).
MarkTurn::Span MarkTurn::neededLines(Span columns, int firstLine, int endLine) const {
  Span lines{INT_MAX, INT_MIN};
  for (int c = columns.first; c <= columns.last; ++c) {
    lines.first = std::min(lines.first, firstLine - second_[static_cast<std::size_t>(c)].offset - 1);
    lines.last = std::max(lines.last, endLine - 1 - second_[static_cast<std::size_t>(c)].offset);
  }
  return {std::max(lines.first, 0), std::min(lines.last, height0_ - 1)};
}

// The columns of the quarter-turned mark that the scanlines `lines` of the
// first shear need for its columns [firstColumn, lastColumn].
MarkTurn::Span MarkTurn::neededColumns(Span lines, int firstColumn, int lastColumn) const {
  Span columns{INT_MAX, INT_MIN};
  for (int r = lines.first; r <= lines.last; ++r) {
    columns.first = std::min(columns.first, firstColumn - first_[static_cast<std::size_t>(r)].offset - 1);
    columns.last = std::max(columns.last, lastColumn - first_[static_cast<std::size_t>(r)].offset);
  }
  return {std::max(columns.first, 0), std::min(columns.last, width0_ - 1)};
}

FIBITMAP* MarkTurn::part(const MarkWindow& window, int left, int top, int width, int height) const {
  Bitmap out(newMark(width, height));
  if (!out) return nullptr;
  const int firstLine = static_cast<int>(height_ - top - height), endLine = firstLine + height;
  Span columns{left, left + width - 1}, lines{firstLine, endLine - 1};
  if (rest_ != 0) {
    Span columns2{INT_MAX, INT_MIN};
    for (int y = firstLine; y < endLine; ++y) {
      columns2.first = std::min(columns2.first, left - third_[static_cast<std::size_t>(y)].offset - 1);
      columns2.last = std::max(columns2.last, left + width - 1 - third_[static_cast<std::size_t>(y)].offset);
    }
    columns2 = {std::max(columns2.first, 0), std::min(columns2.last, static_cast<int>(second_.size()) - 1)};
    if (columns2.last < columns2.first) return out.release();
    lines = neededLines(columns2, firstLine, endLine);
    if (lines.last < lines.first) return out.release();
    columns = neededColumns(lines, columns2.first, columns2.last);
    if (columns.last < columns.first) return out.release();
    Rows quarter(columns, lines);
    if (!fetchQuarter(window, columns, lines, quarter)) return nullptr;
    Rows sheared1(columns2, lines);
    for (int r = lines.first; r <= lines.last; ++r) {
      const Skew s = first_[static_cast<std::size_t>(r)];
      for (int c = columns2.first; c <= columns2.last; ++c)
        skewPixel(quarter.at(c - s.offset, r), quarter.at(c - s.offset - 1, r), s.weight, sheared1.put(c, r));
    }
    Rows sheared2(columns2, {firstLine, endLine - 1});
    for (int c = columns2.first; c <= columns2.last; ++c) {
      const Skew s = second_[static_cast<std::size_t>(c)];
      for (int y = firstLine; y < endLine; ++y)
        skewPixel(sheared1.at(c, y - s.offset), sheared1.at(c, y - s.offset - 1), s.weight, sheared2.put(c, y));
    }
    for (int y = firstLine; y < endLine; ++y) {
      const Skew s = third_[static_cast<std::size_t>(y)];
      BYTE* target = FreeImage_GetScanLine(out.get(), y - firstLine);
      for (int x = left; x < left + width; ++x, target += 4)
        skewPixel(sheared2.at(x - s.offset, y), sheared2.at(x - s.offset - 1, y), s.weight, target);
    }
    return out.release();
  }
  // A quarter turn alone moves whole pixels.
  columns = {std::max(columns.first, 0), std::min(columns.last, width0_ - 1)};
  lines = {std::max(lines.first, 0), std::min(lines.last, height0_ - 1)};
  if (columns.last < columns.first || lines.last < lines.first) return out.release();
  Rows quarter(columns, lines);
  if (!fetchQuarter(window, columns, lines, quarter)) return nullptr;
  for (int y = firstLine; y < endLine; ++y) {
    BYTE* target = FreeImage_GetScanLine(out.get(), y - firstLine);
    for (int x = left; x < left + width; ++x, target += 4) std::memcpy(target, quarter.at(x, y), 4);
  }
  return out.release();
}

// Where pixel (column, line) of the quarter-turned mark comes from in the
// upright one (line 0 = bottom), as FreeImage's quarter turns move them.
MarkTurn::Point MarkTurn::upright(int column, int line) const {
  switch (quarter_) {
    case 90: return {sourceWidth_ - 1 - line, column};
    case 180: return {sourceWidth_ - 1 - column, sourceHeight_ - 1 - line};
    case 270: return {line, sourceHeight_ - 1 - column};
    default: return {column, line};
  }
}

// Fills `quarter` with the columns and lines of the quarter-turned mark,
// from one window of the upright mark.
bool MarkTurn::fetchQuarter(const MarkWindow& window, Span columns, Span lines, Rows& quarter) const {
  const Point a = upright(columns.first, lines.first), b = upright(columns.last, lines.last);
  const int left = std::min(a.column, b.column), bottom = std::min(a.line, b.line);
  const int width = std::abs(a.column - b.column) + 1, height = std::abs(a.line - b.line) + 1;
  Bitmap part(window(left, sourceHeight_ - bottom - height, width, height));
  if (!part || FreeImage_GetBPP(part.get()) != 32) return false;
  for (int r = lines.first; r <= lines.last; ++r)
    for (int c = columns.first; c <= columns.last; ++c) {
      const Point p = upright(c, r);
      std::memcpy(quarter.put(c, r), FreeImage_GetScanLine(part.get(), p.line - bottom) + 4 * (p.column - left), 4);
    }
  return true;
}

bool compositeTurnedMark(FIBITMAP* picture, const MarkTurn& turn, const MarkWindow& window, int x, int y, int width,
                         int height) {
  const int rows = (height + kMarkTileSide - 1) / kMarkTileSide;
  return forEachBand(rows, [&](int first, int end) {
    for (int row = first; row < end; ++row) {
      const int top = row * kMarkTileSide, tileHeight = std::min(kMarkTileSide, height - top);
      for (int left = 0; left < width; left += kMarkTileSide) {
        const int tileWidth = std::min(kMarkTileSide, width - left);
        Bitmap tile(turn.part(window, left, top, tileWidth, tileHeight));
        if (!tile || !compositeOver(picture, tile.get(), x + left, y + top)) return false;
      }
    }
    return true;
  });
}

}  // namespace tarvex
