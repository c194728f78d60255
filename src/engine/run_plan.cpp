#include "engine/run_plan.h"

#include <FreeImage.h>

#include <cstddef>

#include "core/formats.h"
#include "core/input_files.h"
#include "core/settings.h"
#include "core/text.h"
#include "engine/draw_module.h"
#include "platform/paths.h"

namespace tarvex {

namespace {

// Values of "Do Watermark".
constexpr int kTextWatermark = 1;
constexpr int kImageWatermark = 2;

}  // namespace

int importInput(const std::string& path) {
  const std::string extension = toLowerAscii(extensionPart(path));
  if (extension == "txt" || extension == "lst") return SetInputFiles({});
  return SetInputFiles({path});
}

RunProblem checkInputs() { return inputList().empty() ? RunProblem::EmptyInput : RunProblem::None; }

RunProblem checkOutputFolder(std::string& folder) {
  if (folder.empty()) return RunProblem::EmptyOutputFolder;
  folder = withTrailingSlash(folder);
  return isFolder(folder) ? RunProblem::None : RunProblem::InvalidOutputFolder;
}

RunProblem checkResizeSides(const ConversionSettings& s) {
  if (!s.doImageResize) return RunProblem::None;
  if (s.imageWidth == 0) return RunProblem::InvalidWidth;
  if (s.imageHeight == 0) return RunProblem::InvalidHeight;
  return RunProblem::None;
}

RunProblem checkWatermarkSource(const ConversionSettings& s) {
  if (s.doWatermark == kTextWatermark) {
    if (!createWatermarkFont(s)) return RunProblem::InvalidWatermarkFont;
  } else if (s.doWatermark == kImageWatermark) {
    if (s.image.empty()) return RunProblem::EmptyWatermarkImage;
    if (fileSize(s.image) <= 0) return RunProblem::InvalidWatermarkImage;
  }
  return RunProblem::None;
}

int outputDepthSetting(const ConversionSettings& s, std::string_view formatKey) {
  const SettingDescriptor* row = findSetting("Output", toUpperAscii(formatKey) + " BPP");
  return row ? static_cast<int>(settingNumber(s, row->field)) : 0;
}

int saveFlags(std::string_view formatKey, const ConversionSettings& s) {
  using S = ConversionSettings;
  // The JPEG quality 1..100 goes into the flags as the number itself, which
  // the save takes in place of the JPEG_QUALITY* steps.
  if (formatKey == "jpg") return s.jpgQuality + choiceFlag(s, &S::jpgChroma) + choiceFlag(s, &S::jpgSaveAs);
  if (formatKey == "bmp") return choiceFlag(s, &S::bmpCompression);
  if (formatKey == "exr") return choiceFlag(s, &S::exrCompression);
  if (formatKey == "jxr") return JXR_LOSSLESS;
  if (formatKey == "png") return choiceFlag(s, &S::pngCompression) | (s.pngInterlaced ? PNG_INTERLACED : 0);
  if (formatKey == "tga") return choiceFlag(s, &S::tgaCompression);
  if (formatKey == "tiff") return choiceFlag(s, &S::tiffCompression) | choiceFlag(s, &S::tiffColorModel);
  if (formatKey == "webp") return WEBP_LOSSLESS;
  return 0;
}

RunPlan planFormat(const ConversionSettings& s, const std::string& formatKey) {
  RunPlan plan;
  plan.settings = s;
  plan.formatKey = formatKey;
  plan.formatId = outputFormatId(formatKey);
  plan.targetDepth = outputDepthSetting(s, formatKey);
  plan.autoDepth = plan.targetDepth == 0;
  plan.saveFlags = saveFlags(formatKey, s);
  return plan;
}

RunPlan planRun(const ConversionSettings& s, const std::string& formatKey, const std::string& outputFolder,
                RunVoice voice) {
  RunPlan plan = planFormat(s, formatKey);
  plan.outputFolder = outputFolder;
  plan.showWarnings = voice.showWarnings;
  plan.inputs = inputList();
  return plan;
}

}  // namespace tarvex
