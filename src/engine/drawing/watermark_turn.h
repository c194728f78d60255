// A watermark turned and laid over the picture a tile at a time, so that no
// raster of the whole turned mark (nor of its shears) is ever made: each tile
// asks for the part of the upright mark it needs and turns only that. The
// pixels are those of FreeImage_Rotate (a quarter turn, then three shears)
// followed by the crop to the mark's top-left part.
#pragma once

#include <FreeImage.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/bitmap.h"

namespace tarvex {

// The part of the upright mark at (left, top) (top row 0) of width x height
// pixels, as a 32-bit bitmap; empty when it cannot be made.
using MarkWindow = std::function<Bitmap(int left, int top, int width, int height)>;

// Output tiles are at most this many pixels on a side.
inline constexpr int kMarkTileSide = 256;
// A sheared mark beyond this on a side is not drawn: its shear tables alone
// would be large.
inline constexpr std::int64_t kMaxTurnedMarkSide = 1 << 20;

// Not for use by several threads at once.
class MarkTurn {
 public:
  // A width x height mark turned by `angle` degrees counter-clockwise, as the
  // watermark's rotation gives it (0 = upright).
  MarkTurn(int width, int height, int angle);

  std::int64_t width() const { return width_; }  // of the turned mark
  std::int64_t height() const { return height_; }
  // False when the mark is sheared and its sides add up to more than
  // kMaxTurnedMarkSide. An upright or quarter-turned mark is always drawable.
  bool drawable() const { return rest_ == 0 || (width_ <= kMaxTurnedMarkSide && height_ <= kMaxTurnedMarkSide); }

  struct Span {
    int first, last;  // inclusive; empty when last < first
  };
  // A part of the turned mark and what it needs: the columns of the second
  // shear, the lines of the first, the columns of the quarter-turned mark,
  // and the window of the upright mark holding them.
  struct Tile {
    int left = 0, top = 0, width = 0, height = 0;  // in the turned mark, top row 0
    int firstLine = 0;                              // its bottom scanline in the turned mark
    Span columns2{0, -1}, lines{0, -1}, columns{0, -1};
    bool empty = true;                              // wholly clear
    std::shared_ptr<const Bitmap> source;           // the window, once fetched
    int sourceLeft = 0, sourceBottom = 0;           // its place in the upright mark (bottom row 0)
  };

  // The tile at (left, top) (top row 0), width x height.
  Tile plan(int left, int top, int width, int height) const;
  // Asks `window` for what the tile needs; false when it gives nothing.
  bool fetch(const MarkWindow& window, Tile& tile) const;
  // The fetched tile's pixels; empty when the bitmap cannot be made.
  Bitmap make(const Tile& tile) const;

  // plan, fetch and make in one.
  Bitmap part(const MarkWindow& window, int left, int top, int width, int height) const;

 private:
  struct Skew {
    int offset;
    double weight;
  };
  struct Point {
    int column, line;
  };
  class Rows;

  void buildShears();
  Span neededLines(Span columns, int firstLine, int endLine) const;
  Span neededColumns(Span lines, int firstColumn, int lastColumn) const;
  Point upright(int column, int line) const;
  void quarterOf(const Tile& tile, Rows& quarter) const;
  Bitmap makeRows(const Tile& tile) const;

  int sourceWidth_, sourceHeight_;
  int quarter_ = 0;         // 0, 90, 180, 270: the quarter turn made first
  double rest_ = 0;         // the angle left for the shears, as FreeImage keeps it
  int width0_ = 0, height0_ = 0;  // after the quarter turn
  std::int64_t width_ = 0, height_ = 0;
  std::vector<Skew> first_, second_, third_;  // per row, column, row
  // The working rows of a tile, kept for the next: the quarter-turned
  // window and the first two shears.
  mutable std::vector<BYTE> rows_[3];
};

// Lays the top-left width x height part of the turned mark over the 24-bit
// `picture` with its top-left corner at (x, y), tile by tile, blending by the
// mark's alpha as a whole-picture FreeImage_Composite would. The part must lie
// inside the picture. The tiles are made on the calling thread: the text
// layer starts threads of its own for every thread that draws, and a large
// picture leaves little memory for more working rows. False when a tile
// cannot be made.
bool compositeTurnedMark(FIBITMAP* picture, const MarkTurn& turn, const MarkWindow& window, int x, int y, int width,
                         int height);

}  // namespace tarvex
