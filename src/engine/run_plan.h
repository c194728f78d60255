// The set-up of a conversion run that the console batch and the interactive
// run share: the input, the checks every run makes, and the plan the worker
// converts from. Each front end turns a problem into its own texts.
#pragma once

#include <string>
#include <string_view>

#include "core/run_state.h"

namespace tarvex {

// Why a run cannot start.
enum class RunProblem {
  None,
  EmptyInput,             // no input file was accepted
  EmptyOutputFolder,      // no output folder is given
  InvalidOutputFolder,    // the output folder is not a folder
  InvalidWidth,           // resizing with a width of 0
  InvalidHeight,          // resizing with a height of 0
  InvalidWatermarkFont,   // the text watermark's font cannot be created
  EmptyWatermarkImage,    // the picture watermark has no file name
  InvalidWatermarkImage,  // the picture watermark's file is missing or empty
};

// Who hears about the files of the run.
struct RunVoice {
  bool showWarnings = false;     // what a converted file lost on its way, on standard error; -q keeps it
};

// Makes `path` the run's one input: a list file (.txt, .lst) or a file the
// input rules refuse leaves the input list empty. How many inputs there are.
int importInput(const std::string& path);

// EmptyInput when the input list is empty.
RunProblem checkInputs();

// The output folder of the interactive run: given, a folder, and then with
// its final "/".
RunProblem checkOutputFolder(std::string& folder);

// Resizing needs both sides.
RunProblem checkResizeSides(const ConversionSettings& s);

// The watermark can be drawn: the text watermark's font is created here (and
// released by the caller after the run), the picture watermark's file exists.
RunProblem checkWatermarkSource(const ConversionSettings& s);

// The value of the format's bits-per-pixel setting ("JPG BPP", ...); 0 when
// it has none.
int outputDepthSetting(const ConversionSettings& s, std::string_view formatKey);

// The FreeImage save flags of the output format under the given settings.
int saveFlags(std::string_view formatKey, const ConversionSettings& s);

// The settings and the output format's part of a plan, without inputs or
// an output folder: what a preview of one file needs.
RunPlan planFormat(const ConversionSettings& s, const std::string& formatKey);

// The plan of a run to `outputFolder` (ending in "/") in the format
// `formatKey`, over a copy of `s` and of the current input list.
RunPlan planRun(const ConversionSettings& s, const std::string& formatKey, const std::string& outputFolder,
                RunVoice voice);

}  // namespace tarvex
