#include "engine/pipeline.h"

#include <string>
#include <vector>

#include "core/run_state.h"
#include "core/settings.h"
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

FIBITMAP* loadInput(RunState& run) {
  std::string reason;
  FIBITMAP* image = readBitmap(run.inputPath, &reason);
  if (!image) {
    noteFailure(run, reason);
    return nullptr;
  }
  if (FreeImage_GetWidth(image) == 0 || FreeImage_GetHeight(image) == 0) {
    FreeImage_Unload(image);
    noteFailure(run, "the picture is empty");
    return nullptr;
  }
  run.inputDepth = static_cast<int>(FreeImage_GetBPP(image));
  run.inputPixels = 1ll * FreeImage_GetWidth(image) * FreeImage_GetHeight(image);
  run.inputGrey = isGreyPicture(image);
  return image;
}

bool convertFile(const ConversionSettings& settings, RunState& run) {
  FIBITMAP* image = loadInput(run);
  if (!image) return false;
  const std::vector<BYTE> profile = colourProfileOf(image);
  // %bpp% of a watermark shows this file's depth, so it is known from here on.
  settleTargetDepth(run);
  StageContext context{settings, run};
  image = apply(rotateStage, image, context);
  takeCurrentSize(image, context);
  image = apply(resizeStage, image, context);
  takeCurrentSize(image, context);
  // The size after the resize is the one the file name and a watermark's
  // %width% and %height% show, so it is recorded before the watermark.
  run.nameWidth = context.width;
  run.nameHeight = context.height;
  image = apply(flipStage, image, context);
  image = apply(adjustStage, image, context);
  image = apply(greyscaleStage, image, context);
  image = apply(thresholdStage, image, context);
  image = apply(frameStage, image, context);
  image = apply(watermarkStage, image, context);
  image = apply(outputDepthStage, image, context);
  run.outputPath = outputName(settings, run);
  passPauseGate();
  if (!carryColourProfile(image, profile))
    warnAboutFile(run, "its colour profile of " + std::to_string(profile.size()) +
                           " bytes is more than a JPEG file can carry and is left out");
  bool ok = image && checkOutputName(settings, run) &&
            saveImage(image, run.outputPath, run.inputPath, run.formatId, run.saveFlags);
  if (image) FreeImage_Unload(image);
  return ok;
}

bool convertFile() { return convertFile(settings(), runState()); }

}  // namespace tarvex
