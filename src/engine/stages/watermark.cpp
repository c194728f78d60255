#include "engine/stages/watermark.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/run_state.h"
#include "core/settings.h"
#include "core/text.h"
#include "engine/stages/colour.h"
#include "engine/stages/depth_convert.h"
#include "engine/drawing/draw_module.h"
#include "engine/run/naming.h"
#include "engine/size_bounds.h"
#include "engine/stages/stages.h"
#include "engine/drawing/watermark_turn.h"

namespace tarvex {

namespace {

using Int = std::int64_t;  // placement sums of settings may leave the range of int

constexpr std::string_view kLineBreak = "%eol%";
constexpr int kMinimumBlockSide = 10;  // block width and line height of several lines
constexpr const char* kNoMemoryForMark = "the watermark could not be drawn: not enough memory";


// The settings of the group that the watermark type picks.
struct Placement {
  MarkBoundary boundary;
  int position, xOffset, yOffset, rotation;
};

Placement placementOf(const ConversionSettings& s) {
  const PlacementFields& f = placementFields(s);
  return {MarkBoundary(s.*f.boundary), s.*f.position, s.*f.xOffset, s.*f.yOffset, s.*f.rotation};
}

// Position -> x and y from the area size, the watermark size and the offsets.
enum class Anchor { Near, Centre, Far };
struct PositionRow {
  Anchor x, y;
};
// clang-format off
constexpr PositionRow kPositions[] = {
  {Anchor::Near,   Anchor::Near},    // TOPLEFT
  {Anchor::Centre, Anchor::Near},    // TOPCENTER
  {Anchor::Far,    Anchor::Near},    // TOPRIGHT
  {Anchor::Near,   Anchor::Centre},  // MIDDLELEFT
  {Anchor::Centre, Anchor::Centre},  // MIDDLECENTER
  {Anchor::Far,    Anchor::Centre},  // MIDDLERIGHT
  {Anchor::Near,   Anchor::Far},     // BOTTOMLEFT
  {Anchor::Centre, Anchor::Far},     // BOTTOMCENTER
  {Anchor::Far,    Anchor::Far},     // BOTTOMRIGHT
};
// clang-format on

Int anchored(Anchor anchor, Int areaSide, Int side, Int offset) {
  switch (anchor) {
    case Anchor::Near: return offset;
    case Anchor::Centre: return (areaSide - side) / 2;  // the offset of a centred axis is ignored
    case Anchor::Far: return areaSide - side - offset;
  }
  return 0;
}

DrawColour colourOf(const std::string& text, int alpha) {
  const RGBQUAD c = parseHexColour(text);
  return {c.rgbRed, c.rgbGreen, c.rgbBlue, static_cast<std::uint8_t>(std::clamp(alpha, 0, 255))};
}

bool turns(int rotation) { return rotation > 0 && rotation < 360; }

// A watermark picture is held whole, and while it is drawn two rasters of it
// at four bytes a pixel exist at once.
constexpr Int kPictureMarkBytesPerPixel = 8;

// Why a watermark is not drawn. Too big or unreadable: it is skipped, and the
// run is told.
enum class MarkOutcome { Drawn, Nothing, TooBig, Unreadable, Failed };

// The upright mark, drawn a window at a time where it is needed (a text
// block is never drawn whole), or why there is none.
struct Mark {
  MarkWindow window;
  MarkOutcome outcome = MarkOutcome::Nothing;
  PictureSize size;  // of the upright mark, or of the one that was too big
  std::shared_ptr<const Bitmap> whole;  // a picture's mark, which the windows copy from
};

Mark tooBig(Int width, Int height) { return {nullptr, MarkOutcome::TooBig, {width, height}, nullptr}; }
Mark failed() { return {nullptr, MarkOutcome::Failed, {}, nullptr}; }

// The block's measures from the lines' raster extents. width and height are
// the whole block; the surface drawn on is the part of it at (originX, originY).
struct TextBlock {
  std::vector<std::string> lines;
  std::vector<int> widths;
  int width = 0, height = 0, padding = 0;
  Int step = 0;  // from one line's top to the next
  Int fullWidth = 0, fullHeight = 0;  // also beyond the range of int
  int surfaceWidth = 0, surfaceHeight = 0;
  int originX = 0, originY = 0;
};

TextBlock measureBlock(const DrawApi& api, const DrawFont* font, const ConversionSettings& s, const std::string& text) {
  TextBlock block;
  block.lines = watermarkLines(text);
  block.padding = s.textPadding;
  int lineHeight = 0;
  for (const std::string& line : block.lines) {
    const DrawExtent extent = api.measureText(font, line.c_str());
    block.widths.push_back(extent.width);
    block.width = std::max(block.width, extent.width);
    lineHeight = std::max(lineHeight, extent.height);
  }
  const Int breaks = static_cast<Int>(block.lines.size()) - 1;
  Int width = block.width, height = lineHeight;
  if (breaks > 0) {
    width = std::max(width, Int{kMinimumBlockSide});
    lineHeight = std::max(lineHeight, kMinimumBlockSide);
    block.step = Int{lineHeight} + s.fontLeading;
    height = lineHeight + block.step * breaks;
  }
  width += 2 * Int{block.padding};
  height += 2 * Int{block.padding};
  // A block without area, or beyond the range of int, is no image: none is made.
  const bool fits = width >= 1 && height >= 1 && width <= INT_MAX && height <= INT_MAX;
  block.width = fits ? static_cast<int>(width) : 0;
  block.height = fits ? static_cast<int>(height) : 0;
  block.fullWidth = width;
  block.fullHeight = height;
  block.surfaceWidth = block.width;
  block.surfaceHeight = block.height;
  return block;
}

// y of line `index` on the surface; far outside it, it is held at the range of int.
int lineY(const TextBlock& block, std::size_t index) {
  const Int y = block.padding + static_cast<Int>(index) * block.step - block.originY;
  return static_cast<int>(std::clamp<Int>(y, INT_MIN, INT_MAX));
}

// x on the surface of a line of `lineWidth` inside the block; centring rounds
// half away from zero.
int alignX(const TextBlock& block, TextAlignment alignment, int lineWidth) {
  Int x = block.padding;
  if (alignment == TextAlignment::Center) x = std::lround((block.width - lineWidth) / 2.0);
  if (alignment == TextAlignment::Right) x = Int{block.width} - lineWidth - block.padding;
  return static_cast<int>(std::clamp<Int>(x - block.originX, INT_MIN, INT_MAX));
}

// Without anti-aliasing everything is written unblended: the block in the back
// colour, then each line's glyphs in the font colour, both with their own alpha.
DrawImage* rasterText(const DrawApi& api, const DrawFont* font, const ConversionSettings& s, const TextBlock& b) {
  DrawImage* work = api.createImage(10, 10);
  if (!work || !api.resizeImage(work, b.surfaceWidth, b.surfaceHeight)) {
    if (work) api.releaseImage(work);
    return nullptr;
  }
  const DrawColour fore = colourOf(s.fontColor, s.textOpacity), back = colourOf(s.backColor, s.backOpacity);
  api.fillImage(work, back, true);
  const bool single = b.lines.size() == 1;
  for (std::size_t i = 0; i < b.lines.size(); ++i) {
    const int x = single ? b.padding - b.originX : alignX(b, s.alignment(), b.widths[i]);
    api.drawRasterText(work, font, b.lines[i].c_str(), x, lineY(b, i), fore, back);
  }
  // The work image drawn onto a fresh transparent one is the same pixels.
  return work;
}

// With anti-aliasing: the opaque background and the opaque text are drawn on
// their own images, then laid on the block at their two opacities.
DrawImage* vectorText(const DrawApi& api, const DrawFont* font, const ConversionSettings& s, const TextBlock& b) {
  DrawImage* background = api.createImage(b.surfaceWidth, b.surfaceHeight);
  DrawImage* work = api.createImage(b.surfaceWidth, b.surfaceHeight);
  DrawImage* result = api.createImage(b.surfaceWidth, b.surfaceHeight);
  if (background && work && result) {
    api.fillImage(background, colourOf(s.backColor, 255), false);
    const DrawColour fore = colourOf(s.fontColor, 255);
    const bool single = b.lines.size() == 1;
    for (std::size_t i = 0; i < b.lines.size(); ++i) {
      const char* line = b.lines[i].c_str();
      // A single line is not aligned: its width, a layout of its own, is not needed.
      const int x = single ? b.padding - b.originX
                           : alignX(b, s.alignment(), static_cast<int>(std::lround(api.vectorTextWidth(font, line))));
      api.drawVectorText(work, font, line, x, lineY(b, i), fore);
    }
    api.drawImage(result, background, 0, 0, s.backOpacity);
    api.drawImage(result, work, 0, 0, s.textOpacity);
  } else if (result) {
    api.releaseImage(result);
    result = nullptr;
  }
  if (background) api.releaseImage(background);
  if (work) api.releaseImage(work);
  return result;
}

// The run's one font and the text layout library's caches behind it are not
// safe to use from two files at once: text is measured and drawn in turn.
std::mutex& textLock() {
  static std::mutex lock;
  return lock;
}

// The part of the block at (left, top), width x height: the same pixels as
// that part of the whole block, for which the text is drawn shifted.
Bitmap textWindow(const DrawApi& api, const DrawFont* font, const ConversionSettings& s, TextBlock block, int left,
                  int top, int width, int height) {
  block.originX = left;
  block.originY = top;
  block.surfaceWidth = width;
  block.surfaceHeight = height;
  std::lock_guard<std::mutex> turn(textLock());
  DrawImage* image = s.textAntialiasing ? vectorText(api, font, s, block) : rasterText(api, font, s, block);
  return takeBitmap(api, image);
}

// The text block, drawn a window at a time.
Mark renderText(const DrawApi& api, const ConversionSettings& s, const RunPlan& plan, const FileJob& job) {
  const DrawFont* font = plan.watermarkFont.get();
  if (!font) return {};
  TextBlock block;
  {
    std::lock_guard<std::mutex> turn(textLock());
    block = measureBlock(api, font, s, expandWatermarkText(s.text, plan, job));
  }
  if (block.fullWidth < 1 || block.fullHeight < 1) return {};
  if (block.width < 1 || block.height < 1) return tooBig(block.fullWidth, block.fullHeight);
  MarkWindow window = [&api, font, &s, block](int left, int top, int width, int height) {
    return textWindow(api, font, s, block, left, top, width, height);
  };
  return {std::move(window), MarkOutcome::Drawn, {block.width, block.height}, nullptr};
}

// A smaller run (the preview) draws the picture at its own scale.
Bitmap scaledMark(FIBITMAP* mark, double scale) {
  const int width = std::max(1, static_cast<int>(std::lround(FreeImage_GetWidth(mark) * scale)));
  const int height = std::max(1, static_cast<int>(std::lround(FreeImage_GetHeight(mark) * scale)));
  return Bitmap(FreeImage_Rescale(mark, width, height, FILTER_BILINEAR));
}

}  // namespace

// The picture at its opacity, greyed when asked, as one file draws it;
// `declared` is the size its header gives.
struct LoadedPicture {
  bool readable = false;
  DrawExtent declared;
  Bitmap whole;  // empty when it could not be made
};

namespace {

// The picture is held whole; it is refused on its header when it is over
// `maxPixels`. One that cannot be read is no watermark.
LoadedPicture loadMarkPicture(const DrawApi& api, const ConversionSettings& s, Int maxPixels) {
  LoadedPicture loaded;
  DrawImage* picture = api.loadPicture(s.image.c_str(), maxPixels, &loaded.declared);
  if (!picture) return loaded;
  loaded.readable = true;
  DrawImage* result = api.createImage(api.imageWidth(picture), api.imageHeight(picture));
  if (result) {
    api.drawImage(result, picture, 0, 0, s.imageOpacity);
    if (s.imageGreyscale) api.greyFilter(result);
  }
  api.releaseImage(picture);
  loaded.whole = takeBitmap(api, result);
  return loaded;
}

}  // namespace

// Pictures of up to this many pixels are made once for a run, before its
// first file is read; a larger one is made by each file, within its memory.
constexpr Int kPreparedPicturePixels = Int{1} << 24;

class PreparedPicture {
 public:
  explicit PreparedPicture(const ConversionSettings& s) : settings_(s) {
    try {
      making_ = std::thread([this] { make(); });
    } catch (const std::system_error&) {
      make();
    }
  }
  ~PreparedPicture() { wait(); }

  // The picture, once it is made; empty when the file is over
  // kPreparedPicturePixels or the drawing layer is missing.
  const LoadedPicture* get() const {
    wait();
    return usable_ ? &picture_ : nullptr;
  }

 private:
  void make() {
    const DrawApi* api = drawApi();
    if (!api) return;
    picture_ = loadMarkPicture(*api, settings_, kPreparedPicturePixels);
    const Int declared = Int{picture_.declared.width} * picture_.declared.height;
    usable_ = declared <= kPreparedPicturePixels && (!picture_.readable || picture_.whole);
  }
  void wait() const {
    std::call_once(joined_, [this] {
      if (making_.joinable()) making_.join();
    });
  }

  const ConversionSettings settings_;
  LoadedPicture picture_;
  bool usable_ = false;
  mutable std::thread making_;
  mutable std::once_flag joined_;
};

std::shared_ptr<const PreparedPicture> preparePicture(const ConversionSettings& s) {
  return std::make_shared<const PreparedPicture>(s);
}

namespace {

// The run's picture when it made one, else this file's own.
std::shared_ptr<const LoadedPicture> markPicture(const DrawApi& api, const ConversionSettings& s,
                                                 const RunPlan& plan, Int maxPixels) {
  if (plan.watermarkPicture && plan.markScale == 1.0)
    if (const LoadedPicture* made = plan.watermarkPicture->get())
      return std::shared_ptr<const LoadedPicture>(plan.watermarkPicture, made);
  return std::make_shared<const LoadedPicture>(loadMarkPicture(api, s, maxPixels));
}

Mark renderPicture(const DrawApi& api, const ConversionSettings& s, const RunPlan& plan, Int maxPixels) {
  const std::shared_ptr<const LoadedPicture> picture = markPicture(api, s, plan, maxPixels);
  const DrawExtent declared = picture->declared;
  if (Int{declared.width} * declared.height > maxPixels) return tooBig(declared.width, declared.height);
  if (!picture->readable) return {nullptr, MarkOutcome::Unreadable, {}, nullptr};
  if (!picture->whole) return failed();
  std::shared_ptr<const Bitmap> whole(picture, &picture->whole);
  if (plan.markScale != 1.0) whole = std::make_shared<const Bitmap>(scaledMark(picture->whole.get(), plan.markScale));
  if (!*whole) return failed();
  MarkWindow window = [bitmap = whole->get()](int left, int top, int width, int height) {
    return Bitmap(FreeImage_Copy(bitmap, left, top, left + width, top + height));
  };
  const PictureSize size{whole->width(), whole->height()};
  return {std::move(window), MarkOutcome::Drawn, size, std::move(whole)};
}

Mark renderMark(const ConversionSettings& s, const RunPlan& plan, const FileJob& job, Int maxPicturePixels) {
  const DrawApi* api = drawApi();
  if (!api) return {};
  return s.watermarkType() == WatermarkType::Text ? renderText(*api, s, plan, job) : renderPicture(*api, s, plan, maxPicturePixels);
}

// The crop to the top-left part of the turned mark that fits the area.
PictureSize croppedSize(const MarkTurn& turn, const Placement& p, const PlacementArea& area) {
  PictureSize size{turn.width(), turn.height()};
  if (size.width + p.xOffset > area.width) size.width = area.width - p.xOffset;
  if (size.height + p.yOffset > area.height) size.height = area.height - p.yOffset;
  return size;
}

// A watermark skipped for its size does not fail the file, but the run says so.
void reportTooBig(FileJob& job, PictureSize size) {
  warnAboutFile(job, "the watermark (" + std::to_string(size.width) + " x " + std::to_string(size.height) +
                     " pixels) is too big for the picture and is left out");
}

// A watermark that could not be drawn for want of memory fails the file.
Bitmap failMark(FileJob& job) {
  noteFailure(job, kNoMemoryForMark);
  return nullptr;
}

}  // namespace

PlacementArea placementArea(const ConversionSettings& s, int width, int height) {
  const bool frame = s.frameType() != FrameType::None && placementOf(s).boundary == MarkBoundary::Frame;
  if (!frame) return {0, 0, width, height};
  return {s.solidLeft, s.solidTop, Int{width} - s.solidLeft - s.solidRight, Int{height} - s.solidTop - s.solidBottom};
}

void placeWatermark(const PlacementArea& area, int position, int xo, int yo, int w, int h, std::int64_t* x,
                    std::int64_t* y) {
  *x = *y = 0;
  if (position >= 0 && position < static_cast<int>(std::size(kPositions))) {
    *x = anchored(kPositions[position].x, area.width, w, xo);
    *y = anchored(kPositions[position].y, area.height, h, yo);
  }
  *x += area.x;
  *y += area.y;
}

std::vector<std::string> watermarkLines(const std::string& text) {
  const std::string lower = toLowerAscii(text);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = lower.find(kLineBreak, start)) != std::string::npos; start = at + kLineBreak.size())
    lines.push_back(text.substr(start, at - start));
  lines.push_back(text.substr(start));
  return lines;
}

Bitmap renderWatermark(const ConversionSettings& s, const RunPlan& plan, const FileJob& job) {
  const Mark mark = renderMark(s, plan, job, INT64_MAX);
  if (!mark.window) return nullptr;
  return mark.window(0, 0, static_cast<int>(mark.size.width), static_cast<int>(mark.size.height));
}

// Watermark stage: the picture leaves it as 24 bits whenever a watermark is set.
Bitmap watermarkStage(Bitmap image, const StageContext& context) {
  const ConversionSettings& s = context.settings;
  if (s.watermarkType() == WatermarkType::None) return image;
  if (image.depth() != 24 && !(image = convertTo24Bits(context.pool(), std::move(image)))) return nullptr;
  if (s.watermarkType() != WatermarkType::Text && s.watermarkType() != WatermarkType::Image) return image;
  const int width = image.width(), height = image.height();
  const Placement p = placementOf(s);
  const PlacementArea area = placementArea(s, width, height);
  const Int allowance = watermarkBytes(context.job.inputPixels, Int{width} * height);
  const Mark mark = renderMark(s, context.plan, context.job, allowance / kPictureMarkBytesPerPixel);
  if (mark.outcome == MarkOutcome::Failed) return failMark(context.job);
  if (mark.outcome == MarkOutcome::TooBig) reportTooBig(context.job, mark.size);
  if (mark.outcome == MarkOutcome::Unreadable)
    warnAboutFile(context.job, "the watermark picture " + s.image +
                                   " cannot be decoded as a PNG, BMP or JPEG picture and is left out");
  if (!mark.window) return image;
  // Turn, crop, place and blend, a tile at a time: no raster of the whole
  // turned mark.
  const MarkTurn turn(static_cast<int>(mark.size.width), static_cast<int>(mark.size.height),
                      turns(p.rotation) ? p.rotation : 0);
  if (!turn.drawable()) {
    reportTooBig(context.job, mark.size);
    return image;
  }
  const PictureSize crop = croppedSize(turn, p, area);
  if (crop.width <= 0 || crop.height <= 0) return image;
  const int w = static_cast<int>(crop.width), h = static_cast<int>(crop.height);
  // A mark wider or taller than the picture can never lie inside it.
  if (w > width || h > height) reportTooBig(context.job, {w, h});
  Int x = 0, y = 0;
  placeWatermark(area, p.position, p.xOffset, p.yOffset, w, h, &x, &y);
  // A watermark that does not lie wholly inside the picture is dropped.
  if (x < 0 || y < 0 || x + w > width || y + h > height) return image;
  if (!compositeTurnedMark(image.get(), turn, mark.window, static_cast<int>(x), static_cast<int>(y), w, h))
    return failMark(context.job);
  return image;
}

}  // namespace tarvex
