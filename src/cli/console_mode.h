// The command-line modes: help, version, the window modes' first-parameter
// commands, and (with -i) the console batch run.
#pragma once

#include <string>
#include <vector>

namespace tarvex {

// The modes that open windows; the console hands them over to the desktop module.
enum class WindowMode {
  None,             // the console handled the run
  Desktop,          // no console work: the main window starts
  Snapshot,         // -t [folder]
  UninstallSurvey,  // -u
};

struct ConsoleModeResult {
  WindowMode window = WindowMode::None;
  int status = 0;              // exit status when the run was handled here
  std::string snapshotFolder = {};  // -t's folder parameter, as given ("" when none)
  std::string windowNote = {};      // a line for standard error once the window mode is sure to run
  std::vector<std::string> windowPaths = {};  // the desktop's files and folders among the words, absolute
};

// Handles the parameters (the command line without the program name). Returns
// a window mode when there is nothing for the console to do.
ConsoleModeResult runConsoleMode(const std::vector<std::string>& parameters);

}  // namespace tarvex
