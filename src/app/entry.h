// The process entry: the one place that knows every module.
#pragma once

namespace tarvex {

// Chooses the run mode and returns the exit status. Every mode leaves through
// shutdown().
int programMain(int argc, char** argv);

// The one exit sequence: releases what start-up took and returns the status.
int shutdown(int status);

}  // namespace tarvex
