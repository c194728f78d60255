// Filled shapes, image drawing and the grey filter.
#include <algorithm>
#include <cstdint>

#include "draw/draw.h"

namespace tarvex::draw {

namespace {

void setColour(cairo_t* cr, DrawColour colour) {
  cairo_set_source_rgba(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0);
}

}  // namespace

void fillRectangle(DrawImage* image, int x, int y, int width, int height, DrawColour colour) {
  if (width <= 0 || height <= 0) return;
  cairo_t* cr = cairo_create(image->surface);
  setColour(cr, colour);
  cairo_rectangle(cr, x, y, width, height);
  cairo_fill(cr);
  cairo_destroy(cr);
}

bool fillPath(DrawImage* image, const char* path, DrawColour colour) {
  std::vector<std::vector<PathPoint>> figures;
  if (!parsePath(path, &figures)) return false;
  cairo_t* cr = cairo_create(image->surface);
  for (const auto& figure : figures) {
    cairo_move_to(cr, figure.front().x, figure.front().y);
    for (std::size_t i = 1; i < figure.size(); ++i) cairo_line_to(cr, figure[i].x, figure[i].y);
    cairo_close_path(cr);
  }
  setColour(cr, colour);
  cairo_fill(cr);
  cairo_destroy(cr);
  return true;
}

void fillImage(DrawImage* image, DrawColour colour, bool unblended) {
  cairo_t* cr = cairo_create(image->surface);
  if (unblended) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  setColour(cr, colour);
  cairo_paint(cr);
  cairo_destroy(cr);
}

void drawImage(DrawImage* target, const DrawImage* source, int x, int y, int alpha) {
  cairo_t* cr = cairo_create(target->surface);
  cairo_set_source_surface(cr, source->surface, x, y);
  cairo_paint_with_alpha(cr, std::clamp(alpha, 0, 255) / 255.0);
  cairo_destroy(cr);
}

void greyFilter(DrawImage* image) {
  cairo_surface_flush(image->surface);
  unsigned char* data = cairo_image_surface_get_data(image->surface);
  const int stride = cairo_image_surface_get_stride(image->surface);
  const int width = imageWidth(image), height = imageHeight(image);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t pixel = row[x];
      // The weights add up to 256, so the premultiplied grey never exceeds alpha.
      const std::uint32_t grey =
          (77u * ((pixel >> 16) & 0xFF) + 150u * ((pixel >> 8) & 0xFF) + 29u * (pixel & 0xFF)) >> 8;
      row[x] = (pixel & 0xFF000000u) | grey << 16 | grey << 8 | grey;
    }
  }
  cairo_surface_mark_dirty(image->surface);
}

}  // namespace tarvex::draw
