// What every converting thread shares: the output's time stamp after a save
// and the image library's start.
#pragma once

#include "core/run_state.h"

namespace tarvex {

// The output's time stamp after a saved file, as "File Timestamp" says; a
// failure to set it is ignored.
void stampOutput(const ConversionSettings& s, const FileJob& job);

// FreeImage_Initialise, once per process.
void initialiseImageLibrary();

}  // namespace tarvex
