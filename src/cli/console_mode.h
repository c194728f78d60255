// The command-line modes: help, version, the window modes' first-parameter
// commands, and (with -i) the console batch run.
#pragma once

#include <string>
#include <vector>

namespace tarvex {

struct ConsoleModeResult {
  bool startDesktop = false;  // no console work: the desktop interface starts
  int status = 0;             // exit status when the run was handled here
};

// Handles the parameters (the command line without the program name). Returns
// startDesktop when there is nothing for the console to do.
ConsoleModeResult runConsoleMode(const std::vector<std::string>& parameters);

}  // namespace tarvex
