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

// A choice setting's value -> FreeImage flag, in the order of the setting's
// keywords; values outside the list add nothing.
// clang-format off
constexpr int kExrCompression[] = {EXR_NONE, EXR_ZIP, EXR_PIZ, EXR_PXR24, EXR_B44};
constexpr int kPngCompression[] = {PNG_Z_NO_COMPRESSION, PNG_Z_BEST_SPEED, PNG_Z_DEFAULT_COMPRESSION,
                                   PNG_Z_BEST_COMPRESSION};
constexpr int kTiffCompression[] = {TIFF_NONE, TIFF_CCITTFAX3, TIFF_CCITTFAX4, TIFF_PACKBITS, TIFF_DEFLATE,
                                    TIFF_ADOBE_DEFLATE, TIFF_LZW, TIFF_JPEG, TIFF_LOGLUV};
constexpr int kJpegChroma[] = {JPEG_SUBSAMPLING_444, JPEG_SUBSAMPLING_422, JPEG_SUBSAMPLING_420,
                               JPEG_SUBSAMPLING_411};
constexpr int kJpegSaveAs[] = {JPEG_DEFAULT, JPEG_BASELINE, JPEG_OPTIMIZE, JPEG_PROGRESSIVE};
// clang-format on

template <std::size_t N>
int pick(const int (&table)[N], int value) {
  return value >= 0 && static_cast<std::size_t>(value) < N ? table[value] : 0;
}

// The JPEG quality 1..100 goes into the flags as the number itself, which
// the save takes in place of the JPEG_QUALITY* steps.
int jpegFlags(const ConversionSettings& s) {
  return s.jpgQuality + pick(kJpegChroma, s.jpgChroma) + pick(kJpegSaveAs, s.jpgSaveAs);
}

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
  return row ? static_cast<int>(parseLenientInteger(settingToText(s, *row))) : 0;
}

int saveFlags(std::string_view formatKey, const ConversionSettings& s) {
  if (formatKey == "bmp") return s.bmpCompression == 1 ? BMP_SAVE_RLE : BMP_DEFAULT;
  if (formatKey == "exr") return pick(kExrCompression, s.exrCompression);
  if (formatKey == "jpg") return jpegFlags(s);
  if (formatKey == "jxr") return JXR_LOSSLESS;
  if (formatKey == "png") return pick(kPngCompression, s.pngCompression) | (s.pngInterlaced ? PNG_INTERLACED : 0);
  if (formatKey == "tga") return s.tgaCompression == 1 ? TARGA_SAVE_RLE : TARGA_DEFAULT;
  if (formatKey == "tiff") return pick(kTiffCompression, s.tiffCompression) | (s.tiffColorModel == 1 ? TIFF_CMYK : 0);
  if (formatKey == "webp") return WEBP_LOSSLESS;
  return 0;
}

RunPlan planRun(const ConversionSettings& s, const std::string& formatKey, const std::string& outputFolder,
                RunVoice voice) {
  RunPlan plan;
  plan.settings = s;
  plan.formatKey = formatKey;
  plan.formatId = outputFormatId(formatKey);
  plan.targetDepth = outputDepthSetting(s, formatKey);
  plan.autoDepth = plan.targetDepth == 0;
  plan.saveFlags = saveFlags(formatKey, s);
  plan.outputFolder = outputFolder;
  plan.debugMode = voice.debugMode;
  plan.explainFailures = voice.explainFailures;
  plan.inputs = inputList();
  return plan;
}

}  // namespace tarvex
