// The interactive conversion run: the checks of the Convert command, the run
// set-up, and the progress window.
#pragma once

#include <optional>

#include "ui/progress_window.h"

namespace tarvex {

class MainWindow;

// Checks the main window's fields and the options every file needs, each
// failure with its message box and status text; then plans the run, records
// the output folder and runs the progress window on the plan. The outcome,
// or nothing when a check failed.
std::optional<RunOutcome> startInteractiveRun(MainWindow& window);

}  // namespace tarvex
