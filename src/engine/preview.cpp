#include "engine/preview.h"

#include <cmath>
#include <utility>

#include "core/settings.h"
#include "engine/jpeg/colour_profile.h"
#include "engine/drawing/draw_api.h"
#include "engine/drawing/draw_module.h"
#include "engine/run/naming.h"
#include "engine/run/run.h"
#include "engine/pipeline.h"

namespace tarvex {

namespace {

constexpr const char* kNoMemoryForPreview = "there is not enough memory for the picture";

PreviewOutcome failedPreview(const std::string& reason) {
  PreviewOutcome outcome;
  outcome.failureReason = reason;
  return outcome;
}

int scaled(int value, double scale) { return static_cast<int>(std::lround(value * scale)); }

// The proxy keeps the picture's proportions and is never larger than it.
Bitmap makeProxy(const Bitmap& full, long long maxPixels, double& scale) {
  const double pixels = 1.0 * full.width() * full.height();
  scale = pixels > static_cast<double>(maxPixels) ? std::sqrt(static_cast<double>(maxPixels) / pixels) : 1.0;
  if (scale == 1.0) return Bitmap(FreeImage_Clone(full.get()));
  const int width = std::max(1, scaled(full.width(), scale));
  const int height = std::max(1, scaled(full.height(), scale));
  scale = 1.0 * width / full.width();
  return Bitmap(FreeImage_Rescale(full.get(), width, height, FILTER_BILINEAR));
}

// The file name part of an output path.
std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The encoded size of `image` in `formatId`, as saveImage would write it.
long long encodedSize(const Bitmap& image, int formatId, int flags) {
  FIMEMORY* memory = FreeImage_OpenMemory();
  if (!memory) return 0;
  long long size = 0;
  if (FreeImage_SaveToMemory(static_cast<FREE_IMAGE_FORMAT>(formatId), image.get(), memory, flags)) {
    BYTE* bytes = nullptr;
    DWORD length = 0;
    if (FreeImage_AcquireMemory(memory, &bytes, &length)) size = length;
  }
  FreeImage_CloseMemory(memory);
  return size;
}

// The stages under `plan` on a copy of `source`, for the preview alone.
PreviewOutcome runPreview(Run& run, const Bitmap& source, const PreviewInput& input, RunPlan& plan,
                          const std::atomic<bool>* cancel) {
  PreviewOutcome outcome;
  plan.passesPauseGate = false;
  plan.cancelled = cancel;
  plan.settleOutput = nullptr;
  plan.watermarkFont = previewFont(plan.settings);
  FileJob job = input.job;
  Bitmap image(FreeImage_Clone(source.get()));
  if (!image) return failedPreview(kNoMemoryForPreview);
  image = convertImage(std::move(image), plan, job, run);
  outcome.cancelled = cancel && cancel->load();
  outcome.failureReason = job.failureReason;
  outcome.fileName = fileNameOf(outputName(plan, job));
  if (!image) return outcome;
  outcome.width = image.width();
  outcome.height = image.height();
  outcome.depth = image.depth();
  outcome.picture = std::move(image);
  return outcome;
}

}  // namespace

PreviewInput readPreviewInput(Run& run, const std::string& path, long long maxPixels) {
  PreviewInput input;
  input.job.inputPath = path;
  input.full = loadInput(run.pool(), input.job);
  input.failureReason = input.job.failureReason;
  if (!input.full) return input;
  input.proxy = makeProxy(input.full, maxPixels, input.scale);
  if (!input.proxy) {
    input.full.reset();
    input.failureReason = kNoMemoryForPreview;
  }
  return input;
}

ConversionSettings scaledSettings(const ConversionSettings& s, double scale) {
  ConversionSettings t = s;
  if (t.widthUnit() == SizeUnit::Pixels) t.imageWidth = std::max(1, scaled(s.imageWidth, scale));
  if (t.heightUnit() == SizeUnit::Pixels) t.imageHeight = std::max(1, scaled(s.imageHeight, scale));
  for (int ConversionSettings::*side : {&ConversionSettings::solidLeft, &ConversionSettings::solidRight,
                                        &ConversionSettings::solidTop, &ConversionSettings::solidBottom,
                                        &ConversionSettings::fontLeading, &ConversionSettings::textPadding,
                                        kTextPlacement.xOffset, kTextPlacement.yOffset, kPicturePlacement.xOffset,
                                        kPicturePlacement.yOffset})
    t.*side = scaled(s.*side, scale);
  if (s.fontSize > 0) t.fontSize = std::max(1, scaled(s.fontSize, scale));
  return t;
}

PreviewOutcome previewOnProxy(Run& run, const PreviewInput& input, RunPlan plan, const std::atomic<bool>* cancel) {
  if (!input.proxy) return failedPreview(input.failureReason);
  plan.settings = scaledSettings(plan.settings, input.scale);
  plan.markScale = input.scale;
  return runPreview(run, input.proxy, input, plan, cancel);
}

PreviewOutcome previewFullSize(Run& run, const PreviewInput& input, RunPlan plan, const std::atomic<bool>* cancel) {
  if (!input.full) return failedPreview(input.failureReason);
  PreviewOutcome outcome = runPreview(run, input.full, input, plan, cancel);
  if (!outcome.picture || outcome.cancelled) return outcome;
  carryColourProfile(outcome.picture, colourProfileOf(input.full));
  outcome.encodedBytes = encodedSize(outcome.picture, plan.formatId, plan.save.libraryFlags);
  return outcome;
}

std::shared_ptr<const DrawFont> previewFont(const ConversionSettings& s) {
  // One font per thread, made again only when what it is made from changes.
  struct Held {
    WatermarkFont font;
    std::string family;
    int size = 0, style = 0, effect = 0;
  };
  thread_local Held held;
  if (s.watermarkType() != WatermarkType::Text) return nullptr;
  if (held.font && held.family == s.font && held.size == s.fontSize && held.style == s.fontStyle &&
      held.effect == s.fontEffect)
    return held.font;
  held.font = makeWatermarkFont(s);
  held.family = s.font;
  held.size = s.fontSize;
  held.style = s.fontStyle;
  held.effect = s.fontEffect;
  return held.font;
}

}  // namespace tarvex
