#include "engine/pipeline.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/run_state.h"
#include "engine/bmp/bitmap_reader.h"
#include "engine/colour_profile.h"
#include "engine/naming.h"
#include "engine/stages/output_depth.h"
#include "engine/save.h"
#include "engine/stages/stages.h"
#include "engine/worker.h"

namespace tarvex {

namespace {

// Runs one stage behind the pause gate. Once a stage has failed there is no
// image, and the stages after it are skipped.
Bitmap apply(Stage stage, Bitmap image, const StageContext& context) {
  if (!image) return nullptr;
  if (context.plan.passesPauseGate) passPauseGate();
  if (context.plan.cancelled && context.plan.cancelled->load()) return nullptr;
  return stage(std::move(image), context);
}

// The current size that the frame, the watermark and the file name see.
void takeCurrentSize(const Bitmap& image, StageContext& context) {
  if (!image) return;
  context.width = image.width();
  context.height = image.height();
}

// The run's last word on where the file goes, when it has one.
bool settleOutput(const RunPlan& plan, FileJob& job) { return !plan.settleOutput || plan.settleOutput(job); }

// A full disk or a file size limit shows here, as the write's error.
void noteSaveFailure(FileJob& job, int error) {
  std::string reason = "the output " + job.outputPath + " could not be written";
  if (error != 0) reason += std::string(": ") + std::strerror(error);
  noteFailure(job, std::move(reason));
}

// The output folder bounds what the save creates; a file that another run
// put at the path meanwhile is the run's to judge.
SaveOptions saveOptionsOf(const RunPlan& plan, FileJob& job) {
  SaveOptions options{plan.outputFolder, plan.settings.fsync != 0, {}};
  if (plan.outputTaken)
    options.nameTaken = [&plan, &job](std::string& path) {
      job.outputPath = path;
      if (!plan.outputTaken(job)) return false;
      path = job.outputPath;
      return true;
    };
  return options;
}

}  // namespace

Bitmap loadInput(FileJob& job, int turn) {
  std::string reason;
  Bitmap image = readBitmap(job.inputPath, turn, job.turnedWhileReading, &reason);
  if (!image) {
    noteFailure(job, reason);
    return nullptr;
  }
  if (image.width() == 0 || image.height() == 0) {
    noteFailure(job, "the picture is empty");
    return nullptr;
  }
  job.inputDepth = image.depth();
  const bool sideways = job.turnedWhileReading && turn != 180;
  job.inputWidth = sideways ? image.height() : image.width();
  job.inputHeight = sideways ? image.width() : image.height();
  job.inputPixels = 1ll * image.width() * image.height();
  job.inputGrey = isGreyPicture(image.get());
  return image;
}

Bitmap convertImage(Bitmap image, const RunPlan& plan, FileJob& job) {
  // %bpp% of a watermark shows this file's depth, so it is known from here on.
  settleTargetDepth(plan, job);
  StageContext context{plan.settings, plan, job};
  image = apply(rotateStage, std::move(image), context);
  takeCurrentSize(image, context);
  image = apply(resizeStage, std::move(image), context);
  takeCurrentSize(image, context);
  // The size after the resize is the one the file name and a watermark's
  // %width% and %height% show, so it is recorded before the watermark.
  job.nameWidth = context.width;
  job.nameHeight = context.height;
  image = apply(flipStage, std::move(image), context);
  image = apply(adjustStage, std::move(image), context);
  image = apply(greyscaleStage, std::move(image), context);
  image = apply(thresholdStage, std::move(image), context);
  image = apply(frameStage, std::move(image), context);
  image = apply(watermarkStage, std::move(image), context);
  return apply(outputDepthStage, std::move(image), context);
}

FileJob convertFile(const RunPlan& plan, FileJob job) {
  Bitmap image = loadInput(job, turnWhileReading(plan.settings));
  if (!image) return job;
  const std::vector<BYTE> profile = colourProfileOf(image);
  image = convertImage(std::move(image), plan, job);
  job.outputPath = outputName(plan, job);
  if (plan.passesPauseGate) passPauseGate();
  if (!carryColourProfile(image, profile))
    warnAboutFile(plan, job, "its colour profile of " + std::to_string(profile.size()) +
                                 " bytes is more than a JPEG file can carry and is left out");
  if (!image || !checkOutputName(plan, job) || !settleOutput(plan, job)) return job;
  errno = 0;
  job.converted =
      saveImage(image, job.outputPath, job.inputPath, plan.formatId, plan.saveFlags, saveOptionsOf(plan, job));
  if (!job.converted && !job.skipped) noteSaveFailure(job, errno);
  return job;
}

}  // namespace tarvex
