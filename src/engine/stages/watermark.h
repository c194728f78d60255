// The text or picture watermark: rendered into its own 32-bit image, rotated,
// cropped to its area, placed by one of nine positions and composited.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/bitmap.h"

namespace tarvex {

struct ConversionSettings;
struct FileJob;
struct RunPlan;

// Where the watermark may go, in picture pixels (top row 0).
struct PlacementArea {
  std::int64_t x = 0, y = 0, width = 0, height = 0;
};

// The picture, or the inside of the frame when the frame is on and the
// boundary is "FRAME".
PlacementArea placementArea(const ConversionSettings& s, int width, int height);

// Top-left corner of a w x h watermark at `position` (0..8, "TOPLEFT" ..
// "BOTTOMRIGHT") with offsets xo, yo inside `area`; another position gives the
// area's origin.
void placeWatermark(const PlacementArea& area, int position, int xo, int yo, int w, int h, std::int64_t* x,
                    std::int64_t* y);

// The watermark text split at "%eol%" (any case) into its lines.
std::vector<std::string> watermarkLines(const std::string& text);

class PreparedPicture;
// The picture watermark of `s`, made once for a run on a thread of its own
// (the run's plan holds it, from before the first file is read): each file
// then draws it without reading it again.
std::shared_ptr<const PreparedPicture> preparePicture(const ConversionSettings& s);

// The rendered watermark of `s` (text with the run's font, or the picture), a
// 32-bit bitmap before rotation; empty when there is none to draw.
Bitmap renderWatermark(const ConversionSettings& s, const RunPlan& plan, const FileJob& job);

}  // namespace tarvex
