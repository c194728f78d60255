// The per-file pipeline from loading the bitmap to saving the output.
#pragma once

#include "engine/bitmap.h"

namespace tarvex {

struct ConversionSettings;
struct RunState;

// Reads run.inputPath as a Windows bitmap whatever its extension, and records
// its depth and whether it is grey in `run`. empty when it cannot be read or
// has a zero width or height.
Bitmap loadInput(RunState& run);

// Converts run.inputPath: load, every stage in order, output depth, output
// name (run.outputPath) and save. True when the output file was written.
bool convertFile(const ConversionSettings& settings, RunState& run);

// The same with settings() and runState().
bool convertFile();

}  // namespace tarvex
