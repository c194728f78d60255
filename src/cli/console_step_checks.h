// The console's checks of the steps a run asks for, between the checks of
// its inputs and its output folder and the run itself.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "cli/console_voice.h"
#include "cli/keywords.h"
#include "cli/notices.h"
#include "cli/options.h"
#include "core/formats.h"
#include "core/settings.h"
#include "core/text.h"
#include "engine/drawing/draw_module.h"
#include "engine/run/naming.h"
#include "engine/run/run_plan.h"
#include "platform/paths.h"

namespace tarvex {

// The checks of the steps a console run asks for, each with the options it
// lists in the debug listing before it: the output format's options, the
// transform, the adjustments, the frame, the watermark and the naming. Each
// check stops at its first problem with one "Error: " line.
class ConsoleStepChecks {
 public:
  using S = ConversionSettings;
  ConsoleStepChecks(const ConsoleVoice& voice, const ConversionSettings& s) : voice_(voice), s_(s) {}

  // The rows of one format's block, in table order.
  template <typename Visit>
  void forBlock(OptionBlock block, std::string_view key, Visit visit) const {
    for (const OptionRow& row : optionTable())
      if (row.block == block && row.formatKey == key) visit(row);
  }

  void listInputOptions() const {
    forBlock(OptionBlock::Input, formats().inputExtensions.front(),
             [&](const OptionRow& row) { voice_.debugOption(row.name); });
  }

  bool checkOutputOptions(const std::string& key) const {
    forBlock(OptionBlock::Output, key, [&](const OptionRow& row) { voice_.debugOption(row.name); });
    if (const int depth = outputDepthSetting(s_, key); !isValidBitDepth(key, depth))
      return voice_.fail("Invalid " + key + "-bpp value", "--" + key + "-bpp=" + std::to_string(depth) +
                                                              " is not a " + key +
                                                              " bit depth; accepted: " + acceptedDepths(key));
    if (key == "jpg" && !inRange("--JPG-QUALITY"))
      return voice_.fail("Invalid jpg-quality value", outsideRange("--JPG-QUALITY"));
    return true;
  }

  std::string acceptedDepths(std::string_view key) const {
    const OutputFormat* format = findOutputFormat(key);
    std::vector<std::string> depths = {"0 (automatic)"};
    if (format)
      for (const int depth : format->bitDepths) depths.push_back(std::to_string(depth));
    return joinWords(depths, ", ");
  }

  // True when the setting of option `name` holds a value inside its range.
  bool inRange(std::string_view name) const {
    const OptionRow* row = findOption(name, kProfileFile);
    const SettingDescriptor* setting = row ? optionSetting(*row) : nullptr;
    return !setting || settingInRange(s_, *setting);
  }

  // "--gamma=10.00 is outside 0.01..9.99": the option as the debug listing
  // shows its value, and its setting's range.
  std::string outsideRange(std::string_view name) const {
    const OptionRow* row = findOption(name, kProfileFile);
    const SettingDescriptor* setting = row ? optionSetting(*row) : nullptr;
    return toLowerAscii(name) + "=" + (row ? optionValueText(*row, s_) : "") + " is outside " +
           (setting ? rangeText(setting->range) : "");
  }

  // Lists option `name`, then fails with "Invalid <name> value" when its
  // value is outside its range.
  bool listInRange(std::string_view name) const {
    voice_.debugOption(name);
    if (inRange(name)) return true;
    return voice_.fail("Invalid " + toLowerAscii(name.substr(2)) + " value", outsideRange(name));
  }

  bool checkTransform() const {
    if (s_.doImageRotation) {
      voice_.debugOption("--ROTATION-TYPE");
      voice_.debugOption("--ROTATION");
      voice_.debugOption("--ROTATION-BACK-COLOR");
      // The ends of the range are whole turns: only the angles between them turn the picture.
      const SettingRange turn = settingOf(&S::imageRotation)->range;
      if (!(s_.imageRotation > turn.low && s_.imageRotation < turn.high))
        printWarning("--rotation=" + std::to_string(s_.imageRotation) + " is outside " +
                     rangeText({turn.low + 1, turn.high - 1}) + " degrees; the picture is not rotated");
    }
    if (s_.doImageResize) {
      const RunProblem sides = firstProblem({RunProblem::InvalidWidth, RunProblem::InvalidHeight});
      voice_.debug("Width: ", std::to_string(s_.imageWidth) + " " + keywordOf(s_, &S::imageWidthUnit));
      if (sides == RunProblem::InvalidWidth) return voice_.fail("Invalid width value", bothSidesNeeded("--width"));
      voice_.debug("Height: ", std::to_string(s_.imageHeight) + " " + keywordOf(s_, &S::imageHeightUnit));
      if (sides == RunProblem::InvalidHeight) return voice_.fail("Invalid height value", bothSidesNeeded("--height"));
      voice_.debugOption("--KEEP-ASPECT-RATIO");
      voice_.debugOption("--RESIZE-TYPE");
      voice_.debugOption("--RESIZE-ALGORITHM");
    }
    voice_.debugOption("--FLIP-HORIZONTAL");
    voice_.debugOption("--FLIP-VERTICAL");
    return true;
  }

  static std::string bothSidesNeeded(std::string_view missing) {
    return std::string(missing) +
           " is 0 or not given: resizing takes both --width and --height, neither 0 "
           "(add --keep-aspect-ratio to keep the picture's proportions)";
  }

  bool checkAdjustment() const {
    if (s_.doImageColorCorrection) {
      for (const char* name : {"--BRIGHTNESS", "--CONTRAST", "--GAMMA"})
        if (!listInRange(name)) return false;
      voice_.debugOption("--INVERT");
    }
    voice_.debugOption("--GREYSCALE");
    if (s_.doImageThreshold) voice_.debugOption("--THRESHOLD");
    return true;
  }

  void listFrame() const {
    voice_.debug("Frame: ", keywordOf(s_, &S::doFrame));
    if (s_.frameType() != FrameType::Solid) return;
    for (const char* name : {"--FR-SOLID-LEFT", "--FR-SOLID-RIGHT", "--FR-SOLID-TOP", "--FR-SOLID-BOTTOM",
                             "--FR-SOLID-LEFT-COLOR", "--FR-SOLID-RIGHT-COLOR", "--FR-SOLID-TOP-COLOR",
                             "--FR-SOLID-BOTTOM-COLOR", "--FR-SOLID-OPACITY"})
      voice_.debugOption(name);
  }

  bool checkWatermark() const {
    voice_.debug("Watermark: ", keywordOf(s_, &S::doWatermark));
    if (s_.watermarkType() == WatermarkType::Text) {
      for (const char* name : {"--WM-TEXT", "--WM-FONT", "--WM-FONT-SIZE", "--WM-FONT-LEADING", "--WM-FONT-COLOR",
                               "--WM-FONT-STYLE", "--WM-FONT-EFFECT", "--WM-TEXT-ANTIALIASING",
                               "--WM-TEXT-ALIGNMENT", "--WM-TEXT-PADDING", "--WM-TEXT-OPACITY", "--WM-BACK-COLOR",
                               "--WM-BACK-OPACITY", "--WM-TEXT-BOUNDARY", "--WM-TEXT-POSITION"})
        voice_.debugOption(name);
      voice_.debug("Watermark offset (x/y): ", std::to_string(s_.textXOffset) + "/" + std::to_string(s_.textYOffset));
      voice_.debugOption("--WM-TEXT-ROTATION");
      voice_.debugOption("--WM-TEXT-SIZE");
      if (firstProblem({RunProblem::InvalidWatermarkFont}) != RunProblem::None)
        return voice_.fail("Invalid watermark font", fontProblem());
    } else if (s_.watermarkType() == WatermarkType::Image) {
      for (const char* name : {"--WM-IMAGE", "--WM-IMAGE-GREYSCALE", "--WM-IMAGE-OPACITY", "--WM-IMAGE-BOUNDARY",
                               "--WM-IMAGE-POSITION"})
        voice_.debugOption(name);
      voice_.debug("Watermark offset (x/y): ", std::to_string(s_.imageXOffset) + "/" + std::to_string(s_.imageYOffset));
      voice_.debugOption("--WM-IMAGE-ROTATION");
      voice_.debugOption("--WM-IMAGE-SIZE");
      if (firstProblem({RunProblem::EmptyWatermarkImage, RunProblem::InvalidWatermarkImage}) != RunProblem::None) {
        const std::string problem = fileProblem(s_.image);
        return voice_.fail("Invalid watermark image", "watermark image " + absolutePath(s_.image) + " " +
                                                          (problem.empty() ? "is empty" : problem));
      }
    }
    return true;
  }

  // Why the text watermark's font could not be created.
  std::string fontProblem() const {
    if (!drawApi()) return "the text watermark needs the drawing module: " + drawModuleProblem();
    if (s_.fontSize <= 0) return "--wm-font-size=" + std::to_string(s_.fontSize) + " is below 1 point";
    if (s_.font.empty()) return "no font family is given (--wm-font)";
    return "fontconfig has neither the font family \"" + s_.font + "\" nor a metric-compatible stand-in for it";
  }


  void listNaming() const {
    voice_.debugOption("--FILENAME-MASK");
    voice_.debugOption("--FILE-TIMESTAMP");
    if (s_.timestamp() == FileTimestamp::Custom) voice_.debugOption("--FILE-TIMESTAMP-CUSTOM");
    voice_.debugOption("--NO-SUBFOLDERS");
  }

  // A mask that sends every output of a list out of the output folder is
  // one error before the run, not a failure of each file.
  bool checkListMask(bool singleFile) const {
    if (singleFile) return true;
    const std::string problem = maskProblem(s_.filenameMask);
    if (problem.empty()) return true;
    return voice_.fail("Invalid filename mask", "--filename-mask=" + s_.filenameMask + " " + problem +
                                                    ": every output is written inside the output folder");
  }


 private:
  // The first of `problems` the settings have, in the order of the run's
  // checks; None when they pass them all.
  RunProblem firstProblem(std::initializer_list<RunProblem> problems) const {
    RunRequest settingsOnly;
    settingsOnly.settings = s_;
    for (RunProblem problem : problems)
      if (!passesCheck(problem, settingsOnly)) return problem;
    return RunProblem::None;
  }

  const ConsoleVoice& voice_;
  const ConversionSettings& s_;
};

}  // namespace tarvex
