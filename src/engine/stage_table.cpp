#include "engine/stage_table.h"

#include "core/settings.h"
#include "engine/run/peak_tracker.h"
#include "engine/stages/stages.h"

namespace tarvex {

namespace {

// When each stage changes the picture: the tests its own code makes first.
bool rotates(const ConversionSettings& s) {
  return s.doImageRotation && s.imageRotation > 0 && s.imageRotation < 360;
}
bool resizes(const ConversionSettings& s) { return s.doImageResize; }
bool flips(const ConversionSettings& s) { return s.doImageFlipHorizontal || s.doImageFlipVertical; }
bool adjusts(const ConversionSettings& s) { return s.doImageColorCorrection; }
bool greys(const ConversionSettings& s) { return s.doImageGreyscale; }
bool thresholds(const ConversionSettings& s) { return s.doImageThreshold; }
// Any frame or watermark choice but none makes the picture 24-bit first.
bool frames(const ConversionSettings& s) { return s.frameType() != FrameType::None; }
bool watermarks(const ConversionSettings& s) { return s.watermarkType() != WatermarkType::None; }
bool always(const ConversionSettings&) { return true; }

// clang-format off
constexpr StageRow kStages[] = {
    {"rotate",       rotateStage,      rotates,    estimateRotate,      true,  false},
    {"resize",       resizeStage,      resizes,    estimateResize,      true,  true},
    {"flip",         flipStage,        flips,      nullptr,             false, false},
    {"adjust",       adjustStage,      adjusts,    estimateAdjust,      false, false},
    {"greyscale",    greyscaleStage,   greys,      estimateGreyscale,   false, false},
    {"threshold",    thresholdStage,   thresholds, estimateThreshold,   false, false},
    {"frame",        frameStage,       frames,     estimateFrame,       false, false},
    {"watermark",    watermarkStage,   watermarks, estimateWatermark,   false, false},
    {"output depth", outputDepthStage, always,     estimateOutputDepth, false, false},
};
// clang-format on

}  // namespace

std::span<const StageRow> stageTable() { return kStages; }

}  // namespace tarvex
