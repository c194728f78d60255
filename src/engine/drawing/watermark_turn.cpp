#include "engine/drawing/watermark_turn.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "engine/drawing/draw_module.h"

namespace tarvex {

namespace {

// FreeImage turns with this value of pi, and the same sums in the same
// order are done here, so that every offset and weight comes out alike.
constexpr double kPi = 3.1415926535897932384626433832795;

constexpr BYTE kClear[4] = {0, 0, 0, 0};


FIBITMAP* newMark(int width, int height) {
  return FreeImage_Allocate(width, height, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
}

// The share of each byte value that moves on to the next pixel in a skew
// of `weight`, rounded as FreeImage's shears round it.
struct Shares {
  explicit Shares(double weight) {
    for (int v = 0; v < 256; ++v) moves[v] = static_cast<BYTE>(v * weight + 0.5);
  }
  BYTE moves[256];
};

// One row or column of 32-bit pixels: pixel i at base + (i - first) * step
// for i in [first, last]; clear elsewhere.
struct Line {
  const BYTE* base;
  int first, last;
  std::ptrdiff_t step;
  const BYTE* at(int i) const { return i < first || i > last ? kClear : base + (i - first) * step; }
};

inline void skewPixel(const BYTE* pixel, const BYTE* before, const Shares& shares, BYTE* target) {
  for (int j = 0; j < 4; ++j)
    target[j] = static_cast<BYTE>(pixel[j] - shares.moves[pixel[j]] + shares.moves[before[j]]);
}

// Pixels [firstTarget, firstTarget + count) of a skewed line, the source
// line moved on by `offset`: what stays of each source pixel and what moves
// over from the one before it (the background is transparent black).
void skewLine(const Line& source, int offset, const Shares& shares, BYTE* target, std::ptrdiff_t targetStep,
              int firstTarget, int count) {
  const int firstSource = firstTarget - offset;  // the source pixel of target pixel 0
  // Target pixels [inside, outside) take a pixel of the line; the others clear.
  const int inside = std::clamp(source.first - firstSource, 0, count);
  const int outside = std::clamp(source.last + 1 - firstSource, inside, count);
  const BYTE* before = source.at(firstSource - 1);
  int k = 0;
  for (; k < inside; ++k, target += targetStep, before = kClear) skewPixel(kClear, before, shares, target);
  const BYTE* pixel = source.at(firstSource + k);
  for (; k < outside; ++k, target += targetStep, before = pixel, pixel += source.step)
    skewPixel(pixel, before, shares, target);
  for (; k < count; ++k, target += targetStep, before = kClear) skewPixel(kClear, before, shares, target);
}

}  // namespace

// A rectangle of 32-bit pixels of one step of the turn, in that step's
// columns and scanlines (0 = bottom); outside it every pixel is clear.
class MarkTurn::Rows {
 public:
  // Every pixel is written before it is read, so the rows are not cleared;
  // `storage` is kept from tile to tile.
  Rows(Span columns, Span lines, std::vector<BYTE>& storage)
      : column_(columns.first), line_(lines.first), width_(std::max(0, columns.last - columns.first + 1)),
        height_(std::max(0, lines.last - lines.first + 1)), bytes_(storage) {
    bytes_.resize(static_cast<std::size_t>(width_) * height_ * 4);
  }

  const BYTE* at(int column, int line) const {
    const int c = column - column_, l = line - line_;
    if (c < 0 || l < 0 || c >= width_ || l >= height_) return kClear;
    return bytes_.data() + (static_cast<std::size_t>(l) * width_ + c) * 4;
  }
  BYTE* put(int column, int line) { return const_cast<BYTE*>(at(column, line)); }
  std::ptrdiff_t pitch() const { return std::ptrdiff_t{width_} * 4; }
  // Scanline `line` and column `column` as lines of pixels.
  Line row(int line) const {
    if (line < line_ || line >= line_ + height_) return {kClear, 1, 0, 4};
    return {at(column_, line), column_, column_ + width_ - 1, 4};
  }
  Line column(int column) const {
    if (column < column_ || column >= column_ + width_) return {kClear, 1, 0, 4};
    return {at(column, line_), line_, line_ + height_ - 1, pitch()};
  }

 private:
  int column_, line_, width_, height_;
  std::vector<BYTE>& bytes_;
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
  if (rest_ == 0) return;  // whole pixels move: no shears
  if (std::int64_t{width0_} + height0_ > kMaxTurnedMarkSide) {
    width_ = height_ = kMaxTurnedMarkSide + 1;
    return;
  }
  buildShears();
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
  const unsigned height2 =
      static_cast<unsigned>(double(w0) * std::fabs(sine) + double(h0) * std::cos(radians) + 0.5) + 1;
  second_.resize(width1);
  double offset = sine > 0 ? (w0 - 1.0) * sine : -sine * (double(w0) - width1);
  for (unsigned u = 0; u < width1; ++u, offset -= sine) second_[u] = skew(offset);
  const unsigned width3 =
      static_cast<unsigned>(double(h0) * std::fabs(sine) + double(w0) * std::cos(radians) + 0.5) + 1;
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

MarkTurn::Tile MarkTurn::plan(int left, int top, int width, int height) const {
  Tile tile;
  tile.left = left;
  tile.top = top;
  tile.width = width;
  tile.height = height;
  tile.firstLine = static_cast<int>(height_ - top - height);
  const int endLine = tile.firstLine + height;
  if (rest_ == 0) {  // a quarter turn alone moves whole pixels
    tile.columns = {std::max(left, 0), std::min(left + width - 1, width0_ - 1)};
    tile.lines = {std::max(tile.firstLine, 0), std::min(endLine - 1, height0_ - 1)};
    tile.empty = tile.columns.last < tile.columns.first || tile.lines.last < tile.lines.first;
    return tile;
  }
  Span& columns2 = tile.columns2;
  columns2 = {INT_MAX, INT_MIN};
  for (int y = tile.firstLine; y < endLine; ++y) {
    columns2.first = std::min(columns2.first, left - third_[static_cast<std::size_t>(y)].offset - 1);
    columns2.last = std::max(columns2.last, left + width - 1 - third_[static_cast<std::size_t>(y)].offset);
  }
  columns2 = {std::max(columns2.first, 0), std::min(columns2.last, static_cast<int>(second_.size()) - 1)};
  tile.empty = columns2.last < columns2.first;
  if (!tile.empty) tile.lines = neededLines(columns2, tile.firstLine, endLine);
  tile.empty = tile.empty || tile.lines.last < tile.lines.first;
  if (!tile.empty) tile.columns = neededColumns(tile.lines, columns2.first, columns2.last);
  tile.empty = tile.empty || tile.columns.last < tile.columns.first;
  return tile;
}

bool MarkTurn::fetch(const MarkWindow& window, Tile& tile) const {
  if (tile.empty) return true;
  const Point a = upright(tile.columns.first, tile.lines.first), b = upright(tile.columns.last, tile.lines.last);
  tile.sourceLeft = std::min(a.column, b.column);
  tile.sourceBottom = std::min(a.line, b.line);
  const int width = std::abs(a.column - b.column) + 1, height = std::abs(a.line - b.line) + 1;
  tile.source = std::make_shared<const Bitmap>(
      window(tile.sourceLeft, sourceHeight_ - tile.sourceBottom - height, width, height));
  return tile.source->depth() == 32;
}

Bitmap MarkTurn::make(const Tile& tile) const {
  try {
    return makeRows(tile);
  } catch (const std::bad_alloc&) {
    return nullptr;  // the file fails for want of memory
  }
}

Bitmap MarkTurn::makeRows(const Tile& tile) const {
  Bitmap out(newMark(tile.width, tile.height));
  if (!out || tile.empty) return out;
  Rows quarter(tile.columns, tile.lines, rows_[0]);
  quarterOf(tile, quarter);
  const int endLine = tile.firstLine + tile.height;
  if (rest_ == 0) {
    for (int y = tile.firstLine; y < endLine; ++y) {
      BYTE* target = FreeImage_GetScanLine(out.get(), y - tile.firstLine);
      for (int x = tile.left; x < tile.left + tile.width; ++x, target += 4) std::memcpy(target, quarter.at(x, y), 4);
    }
    return out;
  }
  const Span columns2 = tile.columns2;
  const int width2 = columns2.last - columns2.first + 1;
  Rows sheared1(columns2, tile.lines, rows_[1]);
  for (int r = tile.lines.first; r <= tile.lines.last; ++r) {
    const Skew s = first_[static_cast<std::size_t>(r)];
    skewLine(quarter.row(r), s.offset, Shares(s.weight), sheared1.put(columns2.first, r), 4, columns2.first, width2);
  }
  Rows sheared2(columns2, {tile.firstLine, endLine - 1}, rows_[2]);
  for (int c = columns2.first; c <= columns2.last; ++c) {
    const Skew s = second_[static_cast<std::size_t>(c)];
    skewLine(sheared1.column(c), s.offset, Shares(s.weight), sheared2.put(c, tile.firstLine), sheared2.pitch(),
             tile.firstLine, tile.height);
  }
  for (int y = tile.firstLine; y < endLine; ++y) {
    const Skew s = third_[static_cast<std::size_t>(y)];
    skewLine(sheared2.row(y), s.offset, Shares(s.weight), FreeImage_GetScanLine(out.get(), y - tile.firstLine), 4,
             tile.left, tile.width);
  }
  return out;
}

Bitmap MarkTurn::part(const MarkWindow& window, int left, int top, int width, int height) const {
  Tile tile = plan(left, top, width, height);
  return fetch(window, tile) ? make(tile) : nullptr;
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

// Fills `quarter` with the tile's columns and lines of the quarter-turned
// mark, from its window of the upright one.
void MarkTurn::quarterOf(const Tile& tile, Rows& quarter) const {
  const BYTE* bits = FreeImage_GetBits(tile.source->get());
  const std::size_t pitch = FreeImage_GetPitch(tile.source->get());
  const std::size_t rowBytes = static_cast<std::size_t>(tile.columns.last - tile.columns.first + 1) * 4;
  if (quarter_ == 0) {
    for (int r = tile.lines.first; r <= tile.lines.last; ++r)
      std::memcpy(quarter.put(tile.columns.first, r), bits + static_cast<std::size_t>(r - tile.sourceBottom) * pitch,
                  rowBytes);
    return;
  }
  for (int r = tile.lines.first; r <= tile.lines.last; ++r)
    for (int c = tile.columns.first; c <= tile.columns.last; ++c) {
      const Point p = upright(c, r);
      const std::size_t at =
          static_cast<std::size_t>(p.line - tile.sourceBottom) * pitch + 4 * (p.column - tile.sourceLeft);
      std::memcpy(quarter.put(c, r), bits + at, 4);
    }
}

bool compositeTurnedMark(FIBITMAP* picture, const MarkTurn& turn, const MarkWindow& window, int x, int y, int width,
                         int height) {
  for (int top = 0; top < height; top += kMarkTileSide)
    for (int left = 0; left < width; left += kMarkTileSide) {
      const int tileWidth = std::min(kMarkTileSide, width - left), tileHeight = std::min(kMarkTileSide, height - top);
      Bitmap tile = turn.part(window, left, top, tileWidth, tileHeight);
      if (!tile || !compositeOver(picture, tile.get(), x + left, y + top)) return false;
    }
  return true;
}

}  // namespace tarvex
