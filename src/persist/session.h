// The desktop session's records: the settings the window edits and the
// preferences file keeps, and the program's state between the window's runs.
// Only the window and the preferences file code reach them; a console run
// keeps its settings in its own request.
#pragma once

#include "core/settings.h"

namespace tarvex {

ConversionSettings& settings();
AppState& appState();

// Every field of settings() to its default. consoleMode only decides Keep
// Aspect Ratio.
void applyDefaults(bool consoleMode);

// Starts a fresh work state: program folder, cleared run fields, rebuilt
// InputFileExtensions.
void resetWorkState();

}  // namespace tarvex
