// The one signature of the image stages between load and save.
#pragma once

#include "engine/bitmap.h"
#include "engine/run/run.h"

namespace tarvex {

struct ConversionSettings;
struct FileJob;
struct RunPlan;

// What a stage reads besides the image: the settings and the plan of the run
// (read-only), the file's own job, the current size of the picture after
// the resize step (frame and watermark use it) and what the run shares
// while it goes (its pause gate, stop flag and the threads of the bands).
struct StageContext {
  const ConversionSettings& settings;
  const RunPlan& plan;
  FileJob& job;
  int width = 0;
  int height = 0;
  Run& run;

  BandPool& pool() const { return run.pool(); }
};

// A stage takes `image` and returns the image that goes on: the same bitmap
// changed in place, or a new one (the old one unloaded). An empty bitmap
// means the stage failed; what it was given is then unloaded.
using Stage = Bitmap (*)(Bitmap image, const StageContext& context);

}  // namespace tarvex
