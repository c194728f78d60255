#include "engine/bmp/bitmap_layout.h"

#include "engine/pool/bands.h"

namespace tarvex {

namespace {

// clang-format off
constexpr std::int64_t kRowBlockBytes     = 1 << 20;  // read at once
// clang-format on

// Rows [first, end) in file order, read in blocks of about a megabyte.
bool convertBand(const InputFile& file, const BitmapLayout& layout, FIBITMAP* dib, const RowConverter& convert,
                 std::int64_t first, std::int64_t end, std::vector<std::uint8_t>& block) {
  const std::int64_t stride = rowStride(layout.width, layout.bitCount);
  const std::int64_t rowsPerBlock = std::max<std::int64_t>(1, kRowBlockBytes / stride);
  for (std::int64_t row = first; row < end; row += rowsPerBlock) {
    const std::int64_t rows = std::min(rowsPerBlock, end - row);
    block.resize(static_cast<std::size_t>(rows * stride));
    if (!readExactly(file, layout.pixelOffset + row * stride, block.data(), block.size())) return false;
    for (std::int64_t i = 0; i < rows; ++i) {
      const std::int64_t r = row + i;
      const int scanline = static_cast<int>(layout.topDown ? layout.height - 1 - r : r);
      convert(block.data() + i * stride, FreeImage_GetScanLine(dib, scanline));
    }
  }
  return true;
}

}  // namespace

Bitmap allocatePicture(const BitmapLayout& layout, int bpp, std::string& reason) {
  Bitmap dib(FreeImage_Allocate(static_cast<int>(layout.width), static_cast<int>(layout.height), bpp,
                                FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK));
  if (!dib) {
    reason = "not enough memory for a picture of " + std::to_string(layout.width) + " x " +
             std::to_string(layout.height);
    return nullptr;
  }
  FreeImage_SetDotsPerMeterX(dib.get(), static_cast<unsigned>(std::max(layout.xPelsPerMeter, 0)));
  FreeImage_SetDotsPerMeterY(dib.get(), static_cast<unsigned>(std::max(layout.yPelsPerMeter, 0)));
  return dib;
}

std::string bottomUpReadProblem(const BitmapLayout& layout) {
  constexpr std::int64_t kMaxSingleRead = UINT32_MAX;
  return !layout.topDown && layout.pixelBytes > kMaxSingleRead ? "bottom-up pixel data over 4 GiB cannot be read" : "";
}

std::string compressionCapProblem(std::int64_t width, std::int64_t height, std::int64_t dataBytes, const char* data,
                                  std::int64_t pixelsPerByte) {
  if (width * height <= std::max(kCompressedMinPixels, pixelsPerByte * dataBytes)) return "";
  return std::string(data) + " of " + std::to_string(dataBytes) + " bytes cannot describe a picture of " +
         std::to_string(width) + " x " + std::to_string(height);
}

Bitmap allocateForStream(const InputFile& file, const BitmapLayout& layout, int bpp, const char* data,
                         std::int64_t pixelsPerByte, std::string& reason) {
  reason = compressionCapProblem(layout.width, layout.height, file.size() - layout.pixelOffset, data, pixelsPerByte);
  return reason.empty() ? allocatePicture(layout, bpp, reason) : nullptr;
}

void makeOpaque(FIBITMAP* dib) {
  const unsigned width = FreeImage_GetWidth(dib), height = FreeImage_GetHeight(dib);
  for (unsigned y = 0; y < height; ++y) {
    BYTE* row = FreeImage_GetScanLine(dib, static_cast<int>(y));
    for (unsigned x = 0; x < width; ++x) row[4 * x + FI_RGBA_ALPHA] = 0xFF;
  }
}

bool alphaAllZero(FIBITMAP* dib) {
  const unsigned width = FreeImage_GetWidth(dib), height = FreeImage_GetHeight(dib);
  for (unsigned y = 0; y < height; ++y) {
    const BYTE* row = FreeImage_GetScanLine(dib, static_cast<int>(y));
    for (unsigned x = 0; x < width; ++x)
      if (row[4 * x + FI_RGBA_ALPHA]) return false;
  }
  return true;
}

std::string convertStoredRows(BandPool& pool, const InputFile& file, const BitmapLayout& layout, FIBITMAP* dib,
                              const RowConverter& convert) {
  auto convertRows = [&](std::int64_t first, std::int64_t end) {
    std::vector<std::uint8_t> block;
    return convertBand(file, layout, dib, convert, first, end, block);
  };
  // Large pictures are decoded in bands on the engine's pool, as the stages are.
  const bool ok = layout.width * layout.height < static_cast<std::int64_t>(kBandedMinPixels)
                      ? convertRows(0, layout.height)
                      : forEachBand(pool, static_cast<int>(layout.height), convertRows);
  return ok ? "" : "the file ends before the last row";
}

}  // namespace tarvex
