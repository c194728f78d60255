#include "engine/run/run_plan.h"

#include <FreeImage.h>

#include <cstddef>

#include "core/formats.h"
#include "core/input_files.h"
#include "core/settings.h"
#include "core/text.h"
#include "engine/drawing/draw_module.h"
#include "engine/jpeg/jpeg_bands.h"
#include "engine/stages/watermark.h"
#include "platform/paths.h"

namespace tarvex {

namespace {

bool hasInputs(const RunRequest& r, RunPlan&) { return r.mayStartEmpty || !r.inputs.empty(); }

bool hasOutputFolder(const RunRequest& r, RunPlan&) { return r.besideInputs || !r.outputFolder.empty(); }

// A folder the run makes may be missing, but not be something else. An
// empty one is the row before's.
bool outputFolderIsFolder(const RunRequest& r, RunPlan& plan) {
  if (r.besideInputs || plan.outputFolder.empty()) return true;
  if (isFolder(plan.outputFolder)) return true;
  const std::string& folder = plan.outputFolder;
  return r.folderMayBeMissing && !fileExists(folder.substr(0, folder.size() - 1));
}

bool hasWidth(const RunRequest& r, RunPlan&) { return !r.settings.doImageResize || r.settings.imageWidth != 0; }
bool hasHeight(const RunRequest& r, RunPlan&) { return !r.settings.doImageResize || r.settings.imageHeight != 0; }

// The font is made once here and held by the plan while the run goes.
bool makesFont(const RunRequest& r, RunPlan& plan) {
  if (r.settings.watermarkType() != WatermarkType::Text) return true;
  plan.watermarkFont = makeWatermarkFont(r.settings);
  return plan.watermarkFont != nullptr;
}

bool namesImage(const RunRequest& r, RunPlan&) {
  return r.settings.watermarkType() != WatermarkType::Image || !r.settings.image.empty();
}
// A run that draws starts making the picture here, to be ready by the end of
// its first read.
bool imageHasContent(const RunRequest& r, RunPlan& plan) {
  if (r.settings.watermarkType() != WatermarkType::Image || r.settings.image.empty()) return true;
  if (fileSize(r.settings.image) <= 0) return false;
  if (r.needsDrawing) plan.watermarkPicture = preparePicture(r.settings);
  return true;
}

bool drawsWithModule(const RunRequest& r, RunPlan&) {
  return !r.needsDrawing || !drawingStep(r.settings) || drawApi() != nullptr;
}

constexpr RunCheck kRunChecks[] = {
    {RunProblem::EmptyInput, hasInputs, "Empty input files", "Empty input files"},
    {RunProblem::EmptyOutputFolder, hasOutputFolder, "Empty output folder", "Empty output folder"},
    {RunProblem::InvalidOutputFolder, outputFolderIsFolder, "Invalid output folder", "Invalid output folder"},
    {RunProblem::InvalidWidth, hasWidth, "Invalid width", "Invalid width value"},
    {RunProblem::InvalidHeight, hasHeight, "Invalid height", "Invalid height value"},
    {RunProblem::InvalidWatermarkFont, makesFont, "Invalid watermark font", "Invalid watermark font"},
    {RunProblem::EmptyWatermarkImage, namesImage, "Empty watermark image", "Invalid watermark image"},
    {RunProblem::InvalidWatermarkImage, imageHasContent, "Invalid watermark image", "Invalid watermark image"},
    {RunProblem::MissingDrawingModule, drawsWithModule, "Missing drawing module", "Conversion is not complete"},
};

// The plan's part that does not depend on the checks, its inputs still to come.
RunPlan basePlan(const RunRequest& r) {
  RunPlan plan = planFormat(r.settings, r.formatKey);
  plan.outputFolder = r.outputFolder.empty() ? std::string() : withTrailingSlash(r.outputFolder);
  plan.naming = r.naming;
  return plan;
}

// No check reads the plan's inputs: they join it after the checks.
PlannedRun checkedPlan(const RunRequest& request) {
  PlannedRun planned{basePlan(request), {}};
  for (const RunCheck& row : kRunChecks)
    if (!row.passes(request, planned.plan)) planned.problems.push_back(row.problem);
  return planned;
}

}  // namespace

std::span<const RunCheck> runChecks() { return kRunChecks; }

const RunCheck* runCheckOf(RunProblem problem) {
  for (const RunCheck& row : kRunChecks)
    if (row.problem == problem) return &row;
  return nullptr;
}

bool passesCheck(RunProblem problem, const RunRequest& request) {
  const RunCheck* row = runCheckOf(problem);
  RunPlan plan = basePlan(request);
  return !row || row->passes(request, plan);
}

PlannedRun planRun(const RunRequest& request) {
  PlannedRun planned = checkedPlan(request);
  planned.plan.inputs = request.inputs;
  return planned;
}

PlannedRun planRun(RunRequest&& request) {
  PlannedRun planned = checkedPlan(request);
  planned.plan.inputs = std::move(request.inputs);
  return planned;
}

int importInput(const std::string& path, const std::string& baseFolder, InputList& inputs) {
  const std::string extension = toLowerAscii(extensionPart(path));
  if (extension == "txt" || extension == "lst") return SetInputFiles({}, baseFolder, inputs);
  return SetInputFiles({path}, baseFolder, inputs);
}

int outputDepthSetting(const ConversionSettings& s, std::string_view formatKey) {
  const SettingDescriptor* row = findSetting("Output", toUpperAscii(formatKey) + " BPP");
  return row ? static_cast<int>(settingNumber(s, row->field)) : 0;
}

namespace {

// The image library's save flags of the output format under the given settings.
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

}  // namespace

FormatSaveOptions formatSaveOptions(std::string_view formatKey, const ConversionSettings& s) {
  return librarySaveOptions(saveFlags(formatKey, s));
}

RunPlan planFormat(const ConversionSettings& s, const std::string& formatKey) {
  RunPlan plan;
  plan.settings = s;
  plan.formatKey = formatKey;
  plan.formatId = outputFormatId(formatKey);
  plan.targetDepth = outputDepthSetting(s, formatKey);
  plan.autoDepth = plan.targetDepth == 0;
  plan.save = formatSaveOptions(formatKey, s);
  return plan;
}

}  // namespace tarvex
