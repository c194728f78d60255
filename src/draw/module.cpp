// The module's table of drawing operations and its one exported entry point.
#include "draw/draw.h"

namespace tarvex {

namespace {

// clang-format off
constexpr DrawApi kDrawApi = {
  kDrawApiVersion,
  draw::createImage,    draw::releaseImage,   draw::imageWidth,      draw::imageHeight, draw::resizeImage,
  draw::fillRectangle,  draw::fillPath,       draw::fillImage,
  draw::createFont,     draw::releaseFont,    draw::measureText,     draw::vectorTextWidth,
  draw::drawRasterText, draw::drawVectorText,
  draw::drawImage,      draw::greyFilter,
  draw::loadPicture,
  draw::toBitmap,       draw::encodePng,      draw::imagePixels,
};
// clang-format on

}  // namespace

}  // namespace tarvex

extern "C" __attribute__((visibility("default"))) const tarvex::DrawApi* tarvexDrawApi() { return &tarvex::kDrawApi; }
