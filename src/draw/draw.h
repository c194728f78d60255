// The operations of the drawing layer, one function each: the module's table
// (module.cpp) points at these, and the layer's own tests call them directly.
#pragma once

#include <cairo.h>

#include <cstdint>

#include <string>
#include <vector>

#include "engine/drawing/draw_api.h"

struct _PangoFontDescription;

namespace tarvex {

// A cairo ARGB32 image surface: premultiplied colour, native byte order.
struct DrawImage {
  cairo_surface_t* surface = nullptr;
};

struct DrawFont {
  _PangoFontDescription* description = nullptr;
  bool underline = false;
  bool strikeOut = false;
};

namespace draw {

// image.cpp
DrawImage* createImage(int width, int height);
void releaseImage(DrawImage* image);
int imageWidth(const DrawImage* image);
int imageHeight(const DrawImage* image);
bool resizeImage(DrawImage* image, int width, int height);
FIBITMAP* toBitmap(const DrawImage* image);
bool encodePng(const DrawImage* image, std::string* out);
const std::uint32_t* imagePixels(const DrawImage* image, int* stride);
// A transparent image holding straight (not premultiplied) BGRA rows, top row
// first; nullptr when it cannot be made. Used by the picture loader.
DrawImage* imageFromStraightRows(int width, int height, const unsigned char* rows, std::size_t stride);

// shapes.cpp
void fillRectangle(DrawImage* image, int x, int y, int width, int height, DrawColour colour);
bool fillPath(DrawImage* image, const char* path, DrawColour colour);
void fillImage(DrawImage* image, DrawColour colour, bool unblended);
void drawImage(DrawImage* target, const DrawImage* source, int x, int y, int alpha);
void greyFilter(DrawImage* image);

// path.cpp: the SVG-like path string to its corner points, in order. False
// when the text holds anything but M/m/L/l/Z/z commands and numbers.
struct PathPoint {
  double x = 0, y = 0;
};
bool parsePath(const char* path, std::vector<std::vector<PathPoint>>* figures);

// text.cpp
DrawFont* createFont(const DrawFontRequest& request);
void releaseFont(DrawFont* font);
DrawExtent measureText(const DrawFont* font, const char* text);
double vectorTextWidth(const DrawFont* font, const char* text);
void drawRasterText(DrawImage* image, const DrawFont* font, const char* text, int x, int y, DrawColour fore,
                    DrawColour back);
void drawVectorText(DrawImage* image, const DrawFont* font, const char* text, double x, double y,
                    DrawColour colour);
// True when fontconfig has `family` or a metric-compatible stand-in for it.
bool familyAvailable(const char* family);

// picture.cpp
DrawImage* loadPicture(const char* path, std::int64_t maxPixels = INT64_MAX, DrawExtent* size = nullptr);

}  // namespace draw
}  // namespace tarvex
