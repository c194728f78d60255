// The console batch run: checks, debug listing, run set-up, conversion and
// outcome lines for the one input file named with -i.
#pragma once

namespace tarvex {

enum class BatchOutcome {
  Converted,  // the file was converted
  Stopped,    // nothing was converted ("Conversion stopped")
  Error,      // an "Error: ..." line ended the run
};

BatchOutcome runConsoleBatch(bool quiet);

}  // namespace tarvex
