#include "engine/pipeline.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/run_state.h"
#include "engine/bmp/bitmap_layout.h"
#include "engine/bmp/bitmap_reader.h"
#include "engine/jpeg/colour_profile.h"
#include "engine/run/naming.h"
#include "engine/run/run.h"
#include "engine/stages/output_depth.h"
#include "engine/jpeg/save.h"
#include "engine/stage_table.h"
#include "engine/stages/stages.h"
#include "engine/run/worker.h"

namespace tarvex {

namespace {

// Runs one stage behind the run's pause gate. Once a stage has failed there
// is no image, and the stages after it are skipped.
Bitmap apply(Stage stage, Bitmap image, const StageContext& context) {
  if (!image) return nullptr;
  if (context.plan.passesPauseGate) context.run->gate().pass();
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

Bitmap convertImage(Bitmap image, const RunPlan& plan, FileJob& job, Run& run) {
  // %bpp% of a watermark shows this file's depth, so it is known from here on.
  settleTargetDepth(plan, job);
  StageContext context{plan.settings, plan, job, 0, 0, &run};
  for (const StageRow& row : stageTable()) {
    if (row.enabled(plan.settings)) image = apply(row.run, std::move(image), context);
    if (row.takesSize) takeCurrentSize(image, context);
    // The file name and a watermark's %width% and %height% show this size,
    // so it is recorded before the watermark.
    if (row.namesSize) {
      job.nameWidth = context.width;
      job.nameHeight = context.height;
    }
  }
  return image;
}

Bitmap convertImage(Bitmap image, const RunPlan& plan, FileJob& job) {
  Run alone;
  return convertImage(std::move(image), plan, job, alone);
}

namespace {

// The steps of convertFile, each file's own from the read to the time stamp.
FileJob convertSteps(const RunPlan& plan, FileJob job, Run& run) {
  Bitmap image = loadInput(job, turnWhileReading(plan.settings));
  if (!image) return job;
  const std::vector<BYTE> profile = colourProfileOf(image);
  image = convertImage(std::move(image), plan, job, run);
  job.outputPath = outputName(plan, job);
  if (plan.passesPauseGate) run.gate().pass();
  if (!carryColourProfile(image, profile))
    warnAboutFile(job, "its colour profile of " + std::to_string(profile.size()) +
                           " bytes is more than a JPEG file can carry and is left out");
  if (!image || !checkOutputName(plan, job) || !settleOutput(plan, job)) return job;
  errno = 0;
  job.converted =
      saveImage(image, job.outputPath, job.inputPath, plan.formatId, plan.save, saveOptionsOf(plan, job));
  if (!job.converted && !job.skipped) noteSaveFailure(job, errno);
  if (job.converted) stampOutput(plan.settings, job);
  return job;
}

}  // namespace

FileJob convertFile(const RunPlan& plan, FileJob job, Run& run) {
  const DecoderMessages heard;  // what the image library says of this file, on this thread
  job = convertSteps(plan, std::move(job), run);
  job.decoderMessages = heard.messages();
  return job;
}

FileJob convertFile(const RunPlan& plan, FileJob job) {
  Run alone;
  return convertFile(plan, std::move(job), alone);
}

}  // namespace tarvex
