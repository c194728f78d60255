#include "engine/bitmap_layout.h"

namespace tarvex {

namespace {

constexpr std::int64_t kRowBlockBytes = 1 << 20;

}  // namespace

FIBITMAP* allocatePicture(const BitmapLayout& layout, int bpp, std::string& reason) {
  FIBITMAP* dib = FreeImage_Allocate(static_cast<int>(layout.width), static_cast<int>(layout.height), bpp,
                                     FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
  if (!dib) {
    reason = "not enough memory for a picture of " + std::to_string(layout.width) + " x " +
             std::to_string(layout.height);
    return nullptr;
  }
  FreeImage_SetDotsPerMeterX(dib, static_cast<unsigned>(std::max(layout.xPelsPerMeter, 0)));
  FreeImage_SetDotsPerMeterY(dib, static_cast<unsigned>(std::max(layout.yPelsPerMeter, 0)));
  return dib;
}

void makeOpaque(FIBITMAP* dib) {
  const unsigned width = FreeImage_GetWidth(dib), height = FreeImage_GetHeight(dib);
  for (unsigned y = 0; y < height; ++y) {
    BYTE* row = FreeImage_GetScanLine(dib, static_cast<int>(y));
    for (unsigned x = 0; x < width; ++x) row[4 * x + FI_RGBA_ALPHA] = 0xFF;
  }
}

FIBITMAP* finishRows(FIBITMAP* dib, const RowReader& rows, std::string& reason) {
  if (!rows.failed()) return dib;
  FreeImage_Unload(dib);
  reason = "the file ends before the last row";
  return nullptr;
}

RowReader::RowReader(const InputFile& file, const BitmapLayout& layout)
    : file_(file),
      layout_(layout),
      stride_(rowStride(layout.width, layout.bitCount)),
      rowsPerBlock_(std::max<std::int64_t>(1, kRowBlockBytes / stride_)) {
  block_.resize(static_cast<std::size_t>(std::min(rowsPerBlock_, layout.height) * stride_));
}

const std::uint8_t* RowReader::next() {
  ++row_;
  if (row_ >= layout_.height) return nullptr;
  if (row_ >= blockFirst_ + blockRows_) {
    blockFirst_ = row_;
    blockRows_ = std::min(rowsPerBlock_, layout_.height - row_);
    const auto bytes = static_cast<std::size_t>(blockRows_ * stride_);
    if (!readExactly(file_, layout_.pixelOffset + row_ * stride_, block_.data(), bytes)) {
      failed_ = true;
      return nullptr;
    }
  }
  return block_.data() + (row_ - blockFirst_) * stride_;
}

int RowReader::scanline() const {
  return static_cast<int>(layout_.topDown ? layout_.height - 1 - row_ : row_);
}

}  // namespace tarvex
