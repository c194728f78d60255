// What every converting thread shares: the pause gate the pipeline passes
// between the stages of a file, the output's time stamp after a save and the
// image library's start.
#pragma once

#include "core/run_state.h"

namespace tarvex {

// The output's time stamp after a saved file, as "File Timestamp" says; a
// failure to set it is ignored.
void stampOutput(const ConversionSettings& s, const FileJob& job);

// The pause gate between the stages of a file and between files: while
// suspended, each converting thread waits at the next gate it reaches. It
// holds no lock there.
void suspendConversionWorker();
void resumeConversionWorker();
// True while a converting thread is waiting at the gate.
bool conversionWorkerWaiting();
// Called by the pipeline between stages, and by a run's workers between files.
void passPauseGate();

// FreeImage_Initialise, once per process.
void initialiseImageLibrary();

}  // namespace tarvex
