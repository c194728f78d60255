// The record of the current conversion run, shared by the starter, the worker
// and the stages, and the list of input files.
#pragma once

#include <map>
#include <string>

namespace tarvex {

// Full path of an input file -> its folder below the folder that was added
// (empty or ending in "/"). Walked in the map's own order.
using InputList = std::map<std::string, std::string>;

struct RunState {
  std::string inputPath;       // key of the entry being converted
  std::string relativeFolder;  // value of that entry
  std::string outputFolder;    // folder the run writes to, ends in "/"
  std::string outputPath;      // where the current image is saved
  std::string formatKey;       // output format key ("jpg")
  int formatId = 0;            // FreeImage format passed to the save
  int saveFlags = 0;           // flags passed to the save
  int targetDepth = 0;         // output bits per pixel; 0 = automatic
  bool autoDepth = false;      // the depth is chosen per file
  int inputDepth = 0;          // bit depth of the loaded image
  long long inputPixels = 0;   // width x height of the loaded image
  bool inputGrey = false;      // the loaded image is greyscale
  int nameWidth = 0;           // size offered to the filename mask
  int nameHeight = 0;
  int randomNumber = 0;        // "%rnd%", 1..99999, renewed after each saved file
  int fileCounter = 1;         // "%n%", never reset between runs
  bool debugMode = false;      // console run with --debug
  bool explainFailures = false;  // a failed file's reason goes to standard error
  bool showWarnings = false;   // what a file lost on its way (a watermark) goes to standard error
  std::string failureReason;   // why the current file failed; "" when none was given
};

RunState& runState();
InputList& inputList();

// Records why the current file failed. The first reason stays: what fails
// later is only a consequence of it.
void noteFailure(RunState& run, std::string reason);

// "tarvex: FILE: TEXT" on standard error when the run shows warnings: the
// file is converted, but without something it asked for.
void warnAboutFile(const RunState& run, const std::string& text);

// Starts a fresh work state: program folder, cleared run fields, new naming
// counters, empty input list, rebuilt InputFileExtensions.
void resetWorkState();

}  // namespace tarvex
