// The one signature of the image stages between load and save.
#pragma once

#include <FreeImage.h>

namespace tarvex {

struct ConversionSettings;
struct RunState;

// What a stage reads besides the image: the settings (read-only), the run, and
// the current size of the picture after the resize step (frame and watermark
// use it).
struct StageContext {
  const ConversionSettings& settings;
  RunState& run;
  int width = 0;
  int height = 0;
};

// A stage takes ownership of `image` and returns the image that goes on: the
// same bitmap changed in place, or a new one (the old one unloaded). nullptr
// means the stage failed; it has then unloaded what it was given.
using Stage = FIBITMAP* (*)(FIBITMAP* image, const StageContext& context);

}  // namespace tarvex
