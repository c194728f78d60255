// The console batch run: checks, debug listing, run set-up, conversion and
// outcome lines for the file, folders and lists named on the command line.
#pragma once

#include "cli/parser.h"

namespace tarvex {

enum class BatchOutcome {
  Converted,    // every file was converted or skipped
  Failed,       // some files were converted, others failed
  Stopped,      // nothing was converted ("Conversion stopped")
  Interrupted,  // a signal stopped the run before its end
  Error,        // an "Error: ..." line ended the run
};

BatchOutcome runConsoleBatch(bool quiet, const BatchRequest& request);

}  // namespace tarvex
