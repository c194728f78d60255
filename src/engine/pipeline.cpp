#include "engine/pipeline.h"

#include <string>
#include <vector>

#include "core/run_state.h"
#include "engine/bitmap_reader.h"
#include "engine/colour_profile.h"
#include "engine/naming.h"
#include "engine/output_depth.h"
#include "engine/save.h"
#include "engine/stages.h"
#include "engine/worker.h"

namespace tarvex {

namespace {

// Runs one stage behind the pause gate. Once a stage has failed there is no
// image, and the stages after it are skipped.
FIBITMAP* apply(Stage stage, FIBITMAP* image, const StageContext& context) {
  if (!image) return nullptr;
  passPauseGate();
  return stage(image, context);
}

// The current size that the frame, the watermark and the file name see.
void takeCurrentSize(FIBITMAP* image, StageContext& context) {
  if (!image) return;
  context.width = static_cast<int>(FreeImage_GetWidth(image));
  context.height = static_cast<int>(FreeImage_GetHeight(image));
}

}  // namespace

FIBITMAP* loadInput(FileJob& job) {
  std::string reason;
  FIBITMAP* image = readBitmap(job.inputPath, &reason);
  if (!image) {
    noteFailure(job, reason);
    return nullptr;
  }
  if (FreeImage_GetWidth(image) == 0 || FreeImage_GetHeight(image) == 0) {
    FreeImage_Unload(image);
    noteFailure(job, "the picture is empty");
    return nullptr;
  }
  job.inputDepth = static_cast<int>(FreeImage_GetBPP(image));
  job.inputPixels = 1ll * FreeImage_GetWidth(image) * FreeImage_GetHeight(image);
  job.inputGrey = isGreyPicture(image);
  return image;
}

FileJob convertFile(const RunPlan& plan, FileJob job) {
  FIBITMAP* image = loadInput(job);
  if (!image) return job;
  const std::vector<BYTE> profile = colourProfileOf(image);
  // %bpp% of a watermark shows this file's depth, so it is known from here on.
  settleTargetDepth(plan, job);
  StageContext context{plan.settings, plan, job};
  image = apply(rotateStage, image, context);
  takeCurrentSize(image, context);
  image = apply(resizeStage, image, context);
  takeCurrentSize(image, context);
  // The size after the resize is the one the file name and a watermark's
  // %width% and %height% show, so it is recorded before the watermark.
  job.nameWidth = context.width;
  job.nameHeight = context.height;
  image = apply(flipStage, image, context);
  image = apply(adjustStage, image, context);
  image = apply(greyscaleStage, image, context);
  image = apply(thresholdStage, image, context);
  image = apply(frameStage, image, context);
  image = apply(watermarkStage, image, context);
  image = apply(outputDepthStage, image, context);
  job.outputPath = outputName(plan, job);
  passPauseGate();
  carryColourProfile(image, profile);
  job.converted = image && checkOutputName(plan, job) &&
                  saveImage(image, job.outputPath, job.inputPath, plan.formatId, plan.saveFlags);
  if (image) FreeImage_Unload(image);
  return job;
}

}  // namespace tarvex
