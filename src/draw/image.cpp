// Images of the drawing layer and their hand-over to FreeImage.
#include <cstdint>
#include <cstring>

#include "draw/draw.h"

namespace tarvex::draw {

namespace {

// The same rounding cairo's PNG writer uses, so both hand-overs agree; one
// table of every value and alpha, made once, spares a division per channel.
class Unpremultiplied {
 public:
  Unpremultiplied() {
    for (unsigned alpha = 1; alpha < 256; ++alpha)
      for (unsigned value = 0; value < 256; ++value)
        table_[alpha][value] = static_cast<std::uint8_t>((value * 255u + alpha / 2u) / alpha);
  }
  const std::uint8_t* forAlpha(std::uint8_t alpha) const { return table_[alpha]; }

 private:
  std::uint8_t table_[256][256] = {};
};

const Unpremultiplied& unpremultiplied() {
  static const Unpremultiplied table;
  return table;
}

inline std::uint8_t premultiply(std::uint8_t value, std::uint8_t alpha) {
  unsigned t = value * alpha + 0x80u;
  return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

cairo_surface_t* newSurface(int width, int height) {
  if (width < 1 || height < 1) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return surface;
}

}  // namespace

DrawImage* createImage(int width, int height) {
  cairo_surface_t* surface = newSurface(width, height);
  if (!surface) return nullptr;
  return new DrawImage{surface};
}

void releaseImage(DrawImage* image) {
  if (!image) return;
  cairo_surface_destroy(image->surface);
  delete image;
}

int imageWidth(const DrawImage* image) { return cairo_image_surface_get_width(image->surface); }
int imageHeight(const DrawImage* image) { return cairo_image_surface_get_height(image->surface); }

bool resizeImage(DrawImage* image, int width, int height) {
  cairo_surface_t* surface = newSurface(width, height);
  if (!surface) return false;
  cairo_surface_destroy(image->surface);
  image->surface = surface;
  return true;
}

FIBITMAP* toBitmap(const DrawImage* image) {
  cairo_surface_flush(image->surface);
  const int width = imageWidth(image), height = imageHeight(image);
  FIBITMAP* dib = FreeImage_Allocate(width, height, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
  if (!dib) return nullptr;
  const unsigned char* data = cairo_image_surface_get_data(image->surface);
  const int stride = cairo_image_surface_get_stride(image->surface);
  const Unpremultiplied& table = unpremultiplied();
  for (int y = 0; y < height; ++y) {
    const auto* source = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    BYTE* target = FreeImage_GetScanLine(dib, height - 1 - y);  // FreeImage rows run bottom-up
    for (int x = 0; x < width; ++x, target += 4) {
      const std::uint32_t pixel = source[x];
      const auto alpha = static_cast<std::uint8_t>(pixel >> 24);
      const auto red = static_cast<std::uint8_t>(pixel >> 16);
      const auto green = static_cast<std::uint8_t>(pixel >> 8);
      const auto blue = static_cast<std::uint8_t>(pixel);
      const std::uint8_t* straight = table.forAlpha(alpha);  // all zero for alpha 0
      target[FI_RGBA_ALPHA] = alpha;
      target[FI_RGBA_RED] = straight[red];
      target[FI_RGBA_GREEN] = straight[green];
      target[FI_RGBA_BLUE] = straight[blue];
    }
  }
  return dib;
}

const std::uint32_t* imagePixels(const DrawImage* image, int* stride) {
  cairo_surface_flush(image->surface);
  *stride = cairo_image_surface_get_stride(image->surface);
  return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(image->surface));
}

bool encodePng(const DrawImage* image, std::string* out) {
  out->clear();
  auto append = [](void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  };
  return cairo_surface_write_to_png_stream(image->surface, append, out) == CAIRO_STATUS_SUCCESS;
}

DrawImage* imageFromStraightRows(int width, int height, const unsigned char* rows, std::size_t stride) {
  DrawImage* image = createImage(width, height);
  if (!image) return nullptr;
  unsigned char* data = cairo_image_surface_get_data(image->surface);
  const int targetStride = cairo_image_surface_get_stride(image->surface);
  for (int y = 0; y < height; ++y) {
    const unsigned char* source = rows + static_cast<std::size_t>(y) * stride;
    auto* target = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * targetStride);
    for (int x = 0; x < width; ++x, source += 4) {
      const std::uint8_t alpha = source[3];
      target[x] = static_cast<std::uint32_t>(alpha) << 24 | static_cast<std::uint32_t>(premultiply(source[2], alpha)) << 16 |
                  static_cast<std::uint32_t>(premultiply(source[1], alpha)) << 8 | premultiply(source[0], alpha);
    }
  }
  cairo_surface_mark_dirty(image->surface);
  return image;
}

}  // namespace tarvex::draw
