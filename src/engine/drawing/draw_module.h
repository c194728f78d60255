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
struct RunPlan;
struct StageContext;

// Starts loading libtarvex_draw.so on a thread of its own, unless it is
// loaded or loading already: a run's plan asks for it before the first file
// is read, so the load goes on beside the read.
void startDrawModuleLoad();
// Makes the band pool's threads now: a thread made while the module loads
// waits for the whole load (its storage is set up under the loader's lock),
// so whoever starts a load beside the read makes them first.
void makeBandThreadsBeforeLoad();

// The drawing operations: waits for the load that started, or loads
// libtarvex_draw.so from the program's folder on the first call; nullptr
// when the module cannot be loaded or is stale.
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
// True when a run that did not wait for the drawing module before its first
// file (plan.failsWithoutDrawing) draws, and the module is missing: each
// file then fails with missingDrawingReason.
bool drawingMissingFor(const RunPlan& plan);
// The file of `context` fails with missingDrawingReason; an empty bitmap.
Bitmap failForMissingDrawing(const StageContext& context);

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
