// The solid frame: four borders of their own widths and colours meeting in
// mitred corners, laid over the picture's edges with one opacity.
#pragma once

#include <FreeImage.h>

namespace tarvex {

class BandPool;
struct ConversionSettings;

// The overlay is drawn and composited in square tiles of at most this side,
// and only over the borders, so its cost follows the frame, not the picture.
inline constexpr int kFrameTileSide = 4096;

enum class FrameResult { Drawn, Skipped, Failed };

// Lays the frame of `s` over the 24-bit `picture` in tiles of at most
// `tileSide` pixels, the tiles on `pool`. Skipped when the drawing layer or a working image cannot
// be had; Failed when FreeImage could not composite.
FrameResult drawSolidFrame(BandPool& pool, FIBITMAP* picture, const ConversionSettings& s, int tileSide = kFrameTileSide);

}  // namespace tarvex
