// The picture loader of the image watermark: PNG, BMP and JPEG, told apart by
// their first bytes.
#include <png.h>

#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <new>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "draw/draw.h"
#include "engine/bmp/bitmap_layout.h"
#include "engine/bmp/bitmap_reader.h"

namespace tarvex::draw {

namespace {

// Cairo's own limit on either side of an image.
constexpr int kMaxSide = 32767;

enum class PictureKind { Unknown, Png, Bmp, Jpeg };

PictureKind pictureKind(const char* path) {
  unsigned char head[8] = {};
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return PictureKind::Unknown;
  const std::size_t n = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  if (n == 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return PictureKind::Png;
  if (n >= 2 && head[0] == 'B' && head[1] == 'M') return PictureKind::Bmp;
  if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return PictureKind::Jpeg;
  return PictureKind::Unknown;
}

// What the caller allows, and where it learns the size the file declares.
struct PictureLimit {
  std::int64_t maxPixels;
  DrawExtent* size;
};

// Checked on the header, before any pixel buffer is made.
bool sizeAllowed(std::uint64_t width, std::uint64_t height, const PictureLimit& limit) {
  const auto side = [](std::uint64_t v) { return static_cast<int>(std::min<std::uint64_t>(v, INT_MAX)); };
  if (limit.size) *limit.size = {side(width), side(height)};
  return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide &&
         static_cast<std::int64_t>(width * height) <= limit.maxPixels;
}

// A pixel buffer of `bytes`; false instead of an exception when memory is short.
bool makeRows(std::vector<unsigned char>* rows, std::size_t bytes) {
  try {
    rows->resize(bytes);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

DrawImage* loadPng(const char* path, const PictureLimit& limit) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path)) return nullptr;
  if (!sizeAllowed(png.width, png.height, limit)) {
    png_image_free(&png);
    return nullptr;
  }
  png.format = PNG_FORMAT_BGRA;
  // The size is worked out here: libpng's macro computes it in 32 bits.
  const std::size_t stride = static_cast<std::size_t>(png.width) * 4;
  std::vector<unsigned char> rows;
  if (!makeRows(&rows, stride * png.height) ||
      !png_image_finish_read(&png, nullptr, rows.data(), static_cast<png_int_32>(stride), nullptr)) {
    png_image_free(&png);
    return nullptr;
  }
  return imageFromStraightRows(static_cast<int>(png.width), static_cast<int>(png.height), rows.data(), stride);
}

// libjpeg reports fatal errors through a jump; only plain data lives across it.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void jpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
void jpegQuiet(j_common_ptr) {}

// Adobe CMYK pictures store their inks inverted.
void cmykRowToBgra(const unsigned char* cmyk, unsigned char* bgra, unsigned width) {
  for (unsigned x = 0; x < width; ++x, cmyk += 4, bgra += 4) {
    const unsigned k = cmyk[3];
    bgra[0] = static_cast<unsigned char>(cmyk[2] * k / 255);
    bgra[1] = static_cast<unsigned char>(cmyk[1] * k / 255);
    bgra[2] = static_cast<unsigned char>(cmyk[0] * k / 255);
    bgra[3] = 255;
  }
}

// Decodes into `rows` (BGRA); false on any error. Kept free of objects with
// destructors between the setjmp and the jumps.
bool decodeJpeg(std::FILE* file, const PictureLimit& limit, std::vector<unsigned char>* rows, unsigned* width,
                unsigned* height) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpegFail;
  error.manager.output_message = jpegQuiet;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_calc_output_dimensions(&info);
  if (!sizeAllowed(info.output_width, info.output_height, limit)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  *width = info.output_width;
  *height = info.output_height;
  const std::size_t stride = static_cast<std::size_t>(info.output_width) * 4;
  if (!makeRows(rows, stride * info.output_height)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    unsigned char* row = rows->data() + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
    if (cmyk) {
      unsigned char cmykCopy[4 * 256];
      for (unsigned x = 0; x < info.output_width; x += 256) {
        const unsigned n = std::min(256u, info.output_width - x);
        std::memcpy(cmykCopy, row + 4 * x, 4 * n);
        cmykRowToBgra(cmykCopy, row + 4 * x, n);
      }
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

DrawImage* loadJpeg(const char* path, const PictureLimit& limit) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return nullptr;
  std::vector<unsigned char> rows;
  unsigned width = 0, height = 0;
  const bool ok = decodeJpeg(file, limit, &rows, &width, &height);
  std::fclose(file);
  if (!ok) return nullptr;
  return imageFromStraightRows(static_cast<int>(width), static_cast<int>(height), rows.data(),
                               static_cast<std::size_t>(width) * 4);
}

// The bitmap reader bounds what the file may ask for, as for any input.
DrawImage* loadBmp(const char* path, const PictureLimit& limit) {
  const Bitmap loaded = readBitmap(path);
  if (!loaded) return nullptr;
  const bool hadAlpha = FreeImage_GetBPP(loaded.get()) == 32;
  Bitmap dib(FreeImage_ConvertTo32Bits(loaded.get()));
  if (!dib) return nullptr;
  const unsigned width = FreeImage_GetWidth(dib.get()), height = FreeImage_GetHeight(dib.get());
  if (!sizeAllowed(width, height, limit)) return nullptr;
  const bool opaque = !hadAlpha || alphaAllZero(dib.get());
  std::vector<unsigned char> rows;
  if (!makeRows(&rows, static_cast<std::size_t>(width) * 4 * height)) return nullptr;
  for (unsigned y = 0; y < height; ++y) {
    unsigned char* row = rows.data() + static_cast<std::size_t>(y) * width * 4;
    std::memcpy(row, FreeImage_GetScanLine(dib.get(), static_cast<int>(height - 1 - y)), width * 4);
    if (opaque)
      for (unsigned x = 0; x < width; ++x) row[4 * x + 3] = 255;
  }
  return imageFromStraightRows(static_cast<int>(width), static_cast<int>(height), rows.data(), width * 4);
}

}  // namespace

DrawImage* loadPicture(const char* path, std::int64_t maxPixels, DrawExtent* size) {
  if (size) *size = {};
  const PictureLimit limit{maxPixels, size};
  switch (pictureKind(path)) {
    case PictureKind::Png: return loadPng(path, limit);
    case PictureKind::Bmp: return loadBmp(path, limit);
    case PictureKind::Jpeg: return loadJpeg(path, limit);
    case PictureKind::Unknown: break;
  }
  return nullptr;
}

}  // namespace tarvex::draw
