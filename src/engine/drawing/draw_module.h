// The executable's side of the drawing layer: the module is loaded on first
// use, so runs without a frame or a watermark never load cairo and pango.
#pragma once

#include <FreeImage.h>

#include <memory>
#include <string>

#include "engine/bitmap.h"
#include "engine/drawing/draw_api.h"

namespace tarvex {

struct ConversionSettings;

// The drawing operations, loading libtarvex_draw.so from the program's folder
// on the first call; nullptr when the module cannot be loaded or is stale.
const DrawApi* drawApi();

// Why drawApi() is nullptr: where the module was looked for and the loader's
// reason (or that it is stale); "" when the module is loaded.
std::string drawModuleProblem();

// The step of `s` that draws ("frame", "text watermark", "image watermark"),
// or nullptr when none does.
const char* drawingStep(const ConversionSettings& s);
// Why a step that draws cannot: it needs the drawing module, and why the
// module is not there.
std::string missingDrawingReason(const ConversionSettings& s);

// A font of the drawing layer, released with its last holder.
using WatermarkFont = std::shared_ptr<const DrawFont>;

// The text watermark's font from "Font", "Font Size", "Font Style" and
// "Font Effect"; nullptr when the family cannot be had or the drawing layer
// is missing. A run's plan holds it while the run goes.
WatermarkFont makeWatermarkFont(const ConversionSettings& s);

// A drawing handed to FreeImage, as a 32-bit bitmap; the image is released.
// Empty when either is missing or the bitmap cannot be made.
Bitmap takeBitmap(const DrawApi& api, DrawImage* image);

// Lays the 32-bit `overlay` over the 24-bit `picture` with its top-left corner
// at (left, top) (top row 0), blending by the overlay's alpha exactly as a
// picture-size FreeImage_Composite of a canvas holding the overlay would, in
// place. False when the overlay is not 32-bit or does not lie wholly inside
// the 24-bit picture.
bool compositeOver(FIBITMAP* picture, FIBITMAP* overlay, int left, int top);

// The same for a drawing, read from its own pixels: the pixels that
// compositeOver of takeBitmap(image) gives, without the bitmap.
bool compositeImage(FIBITMAP* picture, const DrawApi& api, const DrawImage* image, int left, int top);

}  // namespace tarvex
