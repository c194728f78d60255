#include "engine/drawing/draw_module.h"

#include <cstdint>
#include <mutex>
#include <string>

#include "core/settings.h"
#include "platform/data_folder.h"
#include "platform/module.h"

namespace tarvex {

namespace {

std::string loadProblem;  // why the module is not loaded; written once, under drawApi()'s once_flag

const DrawApi* loadDrawApi() {
  const std::string path = modulePath(kDrawModuleFile);
  std::string error;
  void* entry = loadModuleSymbol(kDrawModuleFile, kDrawApiSymbol, &error);
  if (!entry) {
    // The loader's text usually begins with the path already.
    if (error.starts_with(path + ": ")) error.erase(0, path.size() + 2);
    loadProblem = path + " could not be loaded: " + error;
    return nullptr;
  }
  const DrawApi* api = reinterpret_cast<DrawApiEntry>(entry)();
  if (!api || api->version != kDrawApiVersion) {
    loadProblem = path + " is from another build (interface version " + std::to_string(api ? api->version : 0) +
                  ", expected " + std::to_string(kDrawApiVersion) + ")";
    return nullptr;
  }
  return api;
}

}  // namespace

const DrawApi* drawApi() {
  static std::once_flag once;
  static const DrawApi* api = nullptr;
  std::call_once(once, [] { api = loadDrawApi(); });
  return api;
}

std::string drawModuleProblem() {
  drawApi();
  return loadProblem;
}

const char* drawingStep(const ConversionSettings& s) {
  if (s.frameType() == FrameType::Solid) return "frame";
  if (s.watermarkType() == WatermarkType::Text) return "text watermark";
  if (s.watermarkType() == WatermarkType::Image) return "image watermark";
  return nullptr;
}

std::string missingDrawingReason(const ConversionSettings& s) {
  const char* step = drawingStep(s);
  return std::string("the ") + (step ? step : "picture") + " needs the drawing module: " + drawModuleProblem();
}

WatermarkFont makeWatermarkFont(const ConversionSettings& s) {
  const DrawApi* api = drawApi();
  if (!api) return nullptr;
  DrawFontRequest request;
  request.family = s.font.c_str();
  request.points = s.fontSize;
  request.bold = s.textFontStyle() == FontStyle::Bold || s.textFontStyle() == FontStyle::BoldItalic;
  request.italic = s.textFontStyle() == FontStyle::Italic || s.textFontStyle() == FontStyle::BoldItalic;
  request.underline = s.textFontEffect() == FontEffect::Underline;
  request.strikeOut = s.textFontEffect() == FontEffect::Strikeout;
  DrawFont* font = api->createFont(request);
  if (!font) return nullptr;
  return WatermarkFont(font, [api](const DrawFont* made) { api->releaseFont(const_cast<DrawFont*>(made)); });
}

Bitmap takeBitmap(const DrawApi& api, DrawImage* image) {
  if (!image) return nullptr;
  Bitmap dib(api.toBitmap(image));
  api.releaseImage(image);
  return dib;
}

namespace {

// FreeImage_Composite's blend of a straight (not premultiplied) pixel of
// the given alpha over a 24-bit one: none of it, all of it, or the sum
// shifted by 8 bits.
inline void blendPixel(const BYTE* over, unsigned alpha, BYTE* under) {
  if (alpha == 0) return;
  for (int c : {FI_RGBA_BLUE, FI_RGBA_GREEN, FI_RGBA_RED})
    under[c] = alpha == 255 ? over[c]
                            : static_cast<BYTE>((alpha * over[c] + (255 - alpha) * unsigned{under[c]}) >> 8);
}

// The scanline of `picture` under row `row` (top row 0) of a part placed at `top`.
BYTE* rowUnder(FIBITMAP* picture, int top, int row) {
  return FreeImage_GetScanLine(picture, static_cast<int>(FreeImage_GetHeight(picture)) - 1 - top - row);
}

bool liesInside(FIBITMAP* picture, int left, int top, int width, int height) {
  return FreeImage_GetBPP(picture) == 24 && left >= 0 && top >= 0 &&
         left + width <= static_cast<int>(FreeImage_GetWidth(picture)) &&
         top + height <= static_cast<int>(FreeImage_GetHeight(picture));
}

// The straight colour of a premultiplied pixel, as the hand-over to FreeImage
// makes it (toBitmap). A drawing holds few distinct pixels, so the last one
// is kept.
class Straightened {
 public:
  const BYTE* of(std::uint32_t pixel) {
    if (pixel == last_) return bgr_;
    last_ = pixel;
    const unsigned alpha = pixel >> 24;
    for (int c : {FI_RGBA_BLUE, FI_RGBA_GREEN, FI_RGBA_RED}) {
      const unsigned shift = c == FI_RGBA_BLUE ? 0 : c == FI_RGBA_GREEN ? 8 : 16;
      const unsigned value = (pixel >> shift) & 0xFF;
      bgr_[c] = alpha == 0 ? 0 : static_cast<BYTE>((value * 255u + alpha / 2u) / alpha);
    }
    return bgr_;
  }

 private:
  std::uint32_t last_ = 0;  // transparent black: all zero
  BYTE bgr_[4] = {};
};

// Calls `blend(row, under)` for rows [0, height) of a part at (left, top),
// `under` its first pixel in the picture.
template <typename Blend>
void blendRows(FIBITMAP* picture, int left, int top, int height, const Blend& blend) {
  for (int row = 0; row < height; ++row) blend(row, rowUnder(picture, top, row) + static_cast<std::size_t>(left) * 3);
}

}  // namespace

bool compositeOver(FIBITMAP* picture, FIBITMAP* overlay, int left, int top) {
  const int width = static_cast<int>(FreeImage_GetWidth(overlay));
  const int height = static_cast<int>(FreeImage_GetHeight(overlay));
  if (FreeImage_GetBPP(overlay) != 32 || !liesInside(picture, left, top, width, height)) return false;
  blendRows(picture, left, top, height, [&](int row, BYTE* under) {
    const BYTE* over = FreeImage_GetScanLine(overlay, height - 1 - row);
    for (int x = 0; x < width; ++x, over += 4, under += 3) blendPixel(over, over[FI_RGBA_ALPHA], under);
  });
  return true;
}

bool compositeImage(FIBITMAP* picture, const DrawApi& api, const DrawImage* image, int left, int top) {
  const int width = api.imageWidth(image), height = api.imageHeight(image);
  if (!liesInside(picture, left, top, width, height)) return false;
  int stride = 0;
  const auto* pixels = reinterpret_cast<const BYTE*>(api.imagePixels(image, &stride));
  blendRows(picture, left, top, height, [&](int row, BYTE* under) {
    const auto* over = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(row) * stride);
    Straightened straight;
    for (int x = 0; x < width; ++x, under += 3) blendPixel(straight.of(over[x]), over[x] >> 24, under);
  });
  return true;
}

}  // namespace tarvex
