// The set-up of a conversion run that the console batch and the interactive
// run share: the request each front end makes, the one ordered table of
// checks every run passes, and the plan the run converts from. Each front
// end only turns a problem into its own texts.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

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
  MissingDrawingModule,   // a step that draws, without the drawing module
};

// What a front end asks to run: made once from the command line or the
// window, then only read.
struct RunRequest {
  InputList inputs;              // the files of the run
  std::string outputFolder;      // as given; the plan's ends in "/"
  std::string formatKey;         // output format key ("jpg")
  ConversionSettings settings;   // a copy, as they were when the run was asked for
  NamingCounters naming;         // the first file's "%n%" and "%rnd%"
  // The mode's flags: which checks apply.
  bool besideInputs = false;     // each output goes beside its input: no output folder of its own
  bool folderMayBeMissing = false;  // the run makes the output folder (or a dry run does not need it)
  bool mayStartEmpty = false;    // a watch begins with no file
  bool needsDrawing = false;     // a step that draws must find the drawing module
};

// One row of the checks: the problem it finds, the check (true when the
// request passes; it may fill what the plan must hold, as the watermark
// font), the key of the window's "Msg" text and the console's "Error: " text.
struct RunCheck {
  RunProblem problem;
  bool (*passes)(const RunRequest& request, RunPlan& plan);
  std::string_view messageKey;
  std::string_view consoleText;
};

// The checks in the order every run makes them.
std::span<const RunCheck> runChecks();
// The row of `problem`; nullptr for None.
const RunCheck* runCheckOf(RunProblem problem);
// True when `request` passes the row of `problem` alone (the console lists
// options between the checks).
bool passesCheck(RunProblem problem, const RunRequest& request);

// A planned run: the plan, or what keeps it from starting.
struct PlannedRun {
  RunPlan plan;
  std::vector<RunProblem> problems;  // in table order; empty when the run may start
  bool ready() const { return problems.empty(); }
};

// Walks the checks over `request` and makes its plan: the settings, format,
// save flags, output folder, inputs, naming values and the watermark font.
PlannedRun planRun(const RunRequest& request);
// The same, the request's inputs moved into the plan: a long list is not copied.
PlannedRun planRun(RunRequest&& request);

// Makes `path` the one input of `inputs`: a list file (.txt, .lst) or a file
// the input rules refuse leaves it empty. How many inputs there are.
int importInput(const std::string& path, const std::string& baseFolder, InputList& inputs);

// The value of the format's bits-per-pixel setting ("JPG BPP", ...); 0 when
// it has none.
int outputDepthSetting(const ConversionSettings& s, std::string_view formatKey);

// How the output format is saved under the given settings.
FormatSaveOptions formatSaveOptions(std::string_view formatKey, const ConversionSettings& s);

// The settings and the output format's part of a plan, without inputs or
// an output folder: what a preview of one file needs.
RunPlan planFormat(const ConversionSettings& s, const std::string& formatKey);

}  // namespace tarvex
