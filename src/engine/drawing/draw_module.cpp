#include "engine/drawing/draw_module.h"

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

bool compositeOver(FIBITMAP* picture, FIBITMAP* overlay, int left, int top) {
  const int width = static_cast<int>(FreeImage_GetWidth(overlay));
  const int height = static_cast<int>(FreeImage_GetHeight(overlay));
  // Outside the overlay the canvas would be transparent and leave the picture
  // as it is, so only the covered part is composited.
  Bitmap under(FreeImage_Copy(picture, left, top, left + width, top + height));
  if (!under) return false;
  Bitmap blended(FreeImage_Composite(overlay, FALSE, nullptr, under.get()));
  if (!blended) return false;
  return FreeImage_Paste(picture, blended.get(), left, top, 256) != FALSE;
}

}  // namespace tarvex
