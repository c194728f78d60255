// The drawing layer of the frame and the watermark: the interface between the
// executable and the module libtarvex_draw.so (cairo and pango behind it).
// Both sides include this header; the module hands out one table of functions.
#pragma once

#include <FreeImage.h>

#include <cstdint>
#include <string>

namespace tarvex {

struct DrawImage;  // a 32-bit image with alpha (premultiplied inside the module)
struct DrawFont;   // a font ready for measuring and drawing

// A colour with its alpha, each 0..255 (not premultiplied).
struct DrawColour {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

// How a font is asked for: family name, size in points and its style flags.
struct DrawFontRequest {
  const char* family = "";
  int points = 0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
};

// Extent of a text in whole pixels.
struct DrawExtent {
  int width = 0;
  int height = 0;
};

// Bumped whenever the table below changes, so a stale module is refused.
inline constexpr int kDrawApiVersion = 3;

struct DrawApi {
  int version;

  // A width x height image, fully transparent; nullptr when either side is
  // below 1 or the memory cannot be had.
  DrawImage* (*createImage)(int width, int height);
  void (*releaseImage)(DrawImage* image);
  int (*imageWidth)(const DrawImage* image);
  int (*imageHeight)(const DrawImage* image);
  // Gives the image a new size; its content is dropped (it is transparent
  // afterwards). False when the new image cannot be made (the old one stays).
  bool (*resizeImage)(DrawImage* image, int width, int height);

  // Filled shapes, blended over what is there. The path is the SVG-like form
  // "M x y l dx dy ... Z" (absolute move, relative lines); false when it cannot
  // be read.
  void (*fillRectangle)(DrawImage* image, int x, int y, int width, int height, DrawColour colour);
  bool (*fillPath)(DrawImage* image, const char* path, DrawColour colour);
  // The whole image set to `colour`: unblended (written as it is) or blended.
  void (*fillImage)(DrawImage* image, DrawColour colour, bool unblended);

  // Fonts. createFont returns nullptr when fontconfig has neither the family
  // nor a metric-compatible stand-in for it.
  DrawFont* (*createFont)(const DrawFontRequest& request);
  void (*releaseFont)(DrawFont* font);
  // Width and height of one line of text as the raster text draws it.
  DrawExtent (*measureText)(const DrawFont* font, const char* text);
  // Width of one line of text as the vector text draws it, in fractional pixels.
  double (*vectorTextWidth)(const DrawFont* font, const char* text);
  // Raster text without anti-aliasing, written unblended: the line's box in
  // `back`, the glyph pixels in `fore`, both with their alpha as given.
  void (*drawRasterText)(DrawImage* image, const DrawFont* font, const char* text, int x, int y,
                         DrawColour fore, DrawColour back);
  // Anti-aliased vector text with its top-left corner at (x, y), blended.
  void (*drawVectorText)(DrawImage* image, const DrawFont* font, const char* text, double x, double y,
                         DrawColour colour);

  // Draws `source` onto `target` with its top-left corner at (x, y) and a
  // constant alpha 0..255, blended over the target.
  void (*drawImage)(DrawImage* target, const DrawImage* source, int x, int y, int alpha);
  // Every pixel of `image` to grey = (77 red + 150 green + 29 blue) >> 8, its
  // alpha kept.
  void (*greyFilter)(DrawImage* image);

  // Loads a PNG, BMP or JPEG picture (told apart by content); nullptr when the
  // file cannot be read, is not a sound picture of one of those kinds or has
  // more than `maxPixels` pixels (checked on its header, before decoding).
  // `size` (may be nullptr) receives the size the header declares, or 0 x 0.
  DrawImage* (*loadPicture)(const char* path, std::int64_t maxPixels, DrawExtent* size);

  // A new 32-bit FreeImage bitmap with the image's pixels, not premultiplied;
  // nullptr when it cannot be allocated.
  FIBITMAP* (*toBitmap)(const DrawImage* image);
  // The image encoded as PNG into `out` (the slower hand-over of old).
  bool (*encodePng)(const DrawImage* image, std::string* out);
  // The image's own pixels, top row first, `*stride` bytes apart: each a
  // 32-bit native-order word of alpha, red, green and blue, the colour
  // premultiplied by the alpha. Valid until the image is drawn on or released.
  const std::uint32_t* (*imagePixels)(const DrawImage* image, int* stride);
};

// The module's only exported symbol.
inline constexpr const char* kDrawModuleFile = "libtarvex_draw.so";
inline constexpr const char* kDrawApiSymbol = "tarvexDrawApi";
using DrawApiEntry = const DrawApi* (*)();

}  // namespace tarvex
