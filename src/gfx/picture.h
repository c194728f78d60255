// A decoded picture: 8-bit RGBA, straight (not premultiplied) alpha, rows top
// to bottom. Plain data, so the windows can wrap it in whatever image type
// their toolkit uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarvex {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes

  bool empty() const { return width <= 0 || height <= 0; }
};

// Theme pictures are icons; anything wider or taller than this is refused
// before it is decoded, so a tiny PNG cannot claim gigabytes of pixels.
inline constexpr int kMaxPictureSide = 512;

// Decodes a PNG of any colour type and depth into `out` (RGBA, 8 bits).
// Returns false, leaving `out` untouched, for data that is not a PNG, is
// damaged, or is larger than kMaxPictureSide in either direction.
bool decodePng(std::span<const std::uint8_t> data, Picture& out);

// Encodes `picture` as an RGBA PNG into `out`. Returns false on failure.
bool encodePng(const Picture& picture, std::vector<std::uint8_t>& out);

}  // namespace tarvex
