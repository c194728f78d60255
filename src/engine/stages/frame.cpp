#include "engine/stages/frame.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/settings.h"
#include "engine/stages/colour.h"
#include "engine/stages/depth_convert.h"
#include "engine/drawing/draw_module.h"
#include "engine/pool/bands.h"
#include "engine/stages/stages.h"

namespace tarvex {

namespace {

using Int = std::int64_t;

// Widths beyond this are drawn as this: far past any picture side, and within
// the range the rasteriser's fixed-point coordinates hold.
constexpr Int kMaxBorder = Int{1} << 22;

struct Rect {
  Int x, y, width, height;
};

struct Frame {
  Int width, height;              // the picture
  Int left, right, top, bottom;   // border widths
  DrawColour leftColour, rightColour, topColour, bottomColour;
  int opacity;
};

// One filled shape of the frame: a rectangle or a trapezoid "M x y l dx dy l dx dy l dx dy Z".
struct Shape {
  const DrawColour* colour;
  bool rectangle;
  Rect box;                       // the rectangle, or the trapezoid's start point in x, y
  std::array<Int, 6> lines;       // the trapezoid's three relative lines
};

DrawColour borderColour(const std::string& text) {
  const RGBQUAD c = parseHexColour(text);
  return {c.rgbRed, c.rgbGreen, c.rgbBlue, 255};
}

Int clampBorder(int width) { return std::clamp<Int>(width, -kMaxBorder, kMaxBorder); }

Frame frameOf(const ConversionSettings& s, int width, int height) {
  return {width,
          height,
          clampBorder(s.solidLeft),
          clampBorder(s.solidRight),
          clampBorder(s.solidTop),
          clampBorder(s.solidBottom),
          borderColour(s.solidLeftColor),
          borderColour(s.solidRightColor),
          borderColour(s.solidTopColor),
          borderColour(s.solidBottomColor),
          std::clamp(s.solidOpacity, 0, 255)};
}

// The corner rectangles first, in the trapezoids' colours, so that the
// diagonal joints of the trapezoids lie over them; then the trapezoids.
std::vector<Shape> frameShapes(const Frame& f) {
  const Int W = f.width, H = f.height, L = f.left, R = f.right, T = f.top, B = f.bottom;
  // clang-format off
  return {
    {&f.topColour,    true,  {0,     0,     L, T}, {}},
    {&f.rightColour,  true,  {W - R, 0,     R, T}, {}},
    {&f.bottomColour, true,  {W - R, H - B, R, B}, {}},
    {&f.leftColour,   true,  {0,     H - B, L, B}, {}},
    {&f.topColour,    false, {0,     0,     0, 0}, {W,  0,  -R, T,  -(W - L - R), 0}},
    {&f.rightColour,  false, {W,     0,     0, 0}, {0,  H,  -R, -B, 0,            -(H - T - B)}},
    {&f.bottomColour, false, {W,     H,     0, 0}, {-W, 0,  L,  -B, W - L - R,    0}},
    {&f.leftColour,   false, {0,     H,     0, 0}, {0,  -H, L,  T,  0,            H - T - B}},
  };
  // clang-format on
}

std::string trapezoidPath(const Shape& shape, Int originX, Int originY) {
  const auto& d = shape.lines;
  auto n = [](Int v) { return std::to_string(v); };
  return "M " + n(shape.box.x - originX) + " " + n(shape.box.y - originY) + " l " + n(d[0]) + " " + n(d[1]) +
         " l " + n(d[2]) + " " + n(d[3]) + " l " + n(d[4]) + " " + n(d[5]) + " Z";
}

// Draws every shape into `overlay`, which covers `tile` of the picture.
void drawShapes(const DrawApi& api, DrawImage* overlay, const std::vector<Shape>& shapes, const Rect& tile) {
  for (const Shape& shape : shapes) {
    if (!shape.rectangle) {
      api.fillPath(overlay, trapezoidPath(shape, tile.x, tile.y).c_str(), *shape.colour);
      continue;
    }
    // Cut to the tile first, so the coordinates stay small.
    const Int x0 = std::max(shape.box.x, tile.x), y0 = std::max(shape.box.y, tile.y);
    const Int x1 = std::min(shape.box.x + shape.box.width, tile.x + tile.width);
    const Int y1 = std::min(shape.box.y + shape.box.height, tile.y + tile.height);
    if (x1 > x0 && y1 > y0)
      api.fillRectangle(overlay, static_cast<int>(x0 - tile.x), static_cast<int>(y0 - tile.y),
                        static_cast<int>(x1 - x0), static_cast<int>(y1 - y0), *shape.colour);
  }
}

// The parts of the picture the frame can touch: its four bands when they fit
// the picture side by side, else the whole picture.
std::vector<Rect> frameRegions(const Frame& f) {
  const Int W = f.width, H = f.height, L = f.left, R = f.right, T = f.top, B = f.bottom;
  const bool bands = L >= 0 && R >= 0 && T >= 0 && B >= 0 && L + R <= W && T + B <= H;
  if (!bands) return {{0, 0, W, H}};
  return {{0, 0, W, T}, {0, H - B, W, B}, {0, T, L, H - T - B}, {W - R, T, R, H - T - B}};
}

std::vector<Rect> tilesOf(const Rect& region, int side) {
  std::vector<Rect> tiles;
  for (Int y = region.y; y < region.y + region.height; y += side)
    for (Int x = region.x; x < region.x + region.width; x += side)
      tiles.push_back({x, y, std::min<Int>(side, region.x + region.width - x),
                       std::min<Int>(side, region.y + region.height - y)});
  return tiles;
}

// The tile's overlay at the frame opacity; nullptr when a working image
// cannot be made.
DrawImage* tileOverlay(const DrawApi& api, const Frame& f, const std::vector<Shape>& shapes, const Rect& tile) {
  const int w = static_cast<int>(tile.width), h = static_cast<int>(tile.height);
  DrawImage* overlay = api.createImage(w, h);
  if (!overlay) return nullptr;
  drawShapes(api, overlay, shapes, tile);
  // Drawn at full opacity onto a transparent image, the copy would be the same.
  if (f.opacity == 255) return overlay;
  DrawImage* faded = api.createImage(w, h);
  if (faded) api.drawImage(faded, overlay, 0, 0, f.opacity);
  api.releaseImage(overlay);
  return faded;
}

}  // namespace

FrameResult drawSolidFrame(BandPool& pool, FIBITMAP* picture, const ConversionSettings& s, int tileSide) {
  const DrawApi* api = drawApi();
  if (!api) return FrameResult::Skipped;
  const Frame frame = frameOf(s, static_cast<int>(FreeImage_GetWidth(picture)),
                              static_cast<int>(FreeImage_GetHeight(picture)));
  const std::vector<Shape> shapes = frameShapes(frame);
  std::vector<Rect> tiles;
  for (const Rect& region : frameRegions(frame))
    for (const Rect& tile : tilesOf(region, std::max(tileSide, 1))) tiles.push_back(tile);
  // The tiles do not overlap: each is drawn and laid over the picture on a
  // thread of its own, blended from the drawing's pixels (no bitmap of it).
  std::atomic<bool> skipped{false};
  const bool laid = forEachPiece(pool, static_cast<int>(tiles.size()), [&](int first, int end) {
    for (int i = first; i < end; ++i) {
      const Rect& tile = tiles[static_cast<std::size_t>(i)];
      DrawImage* overlay = tileOverlay(*api, frame, shapes, tile);
      if (!overlay) {
        skipped = true;
        return false;
      }
      const bool blended = compositeImage(picture, *api, overlay, static_cast<int>(tile.x), static_cast<int>(tile.y));
      api->releaseImage(overlay);
      if (!blended) return false;
    }
    return true;
  });
  if (skipped) return FrameResult::Skipped;
  return laid ? FrameResult::Drawn : FrameResult::Failed;
}

// Frame stage: the picture leaves it as 24 bits whenever a frame is set; only
// the solid frame (1) draws.
Bitmap frameStage(Bitmap image, const StageContext& context) {
  const ConversionSettings& s = context.settings;
  if (s.frameType() == FrameType::None) return image;
  if (image.depth() != 24 && !(image = convertTo24Bits(context.pool(), std::move(image)))) return nullptr;
  if (s.frameType() != FrameType::Solid) return image;
  if (drawSolidFrame(context.pool(), image.get(), s) == FrameResult::Failed) return nullptr;
  return image;
}

}  // namespace tarvex
