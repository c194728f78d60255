// The run of a list in the window: listing the inputs away from the window's
// thread, and the one call that starts converting a plan's inputs, with what
// the progress window reads of it while it goes.
#pragma once

#include <string>
#include <vector>

#include "core/input_gathering.h"
#include "core/run_state.h"
#include "engine/output_conflicts.h"

namespace tarvex {

// A file of the list that was not converted, or an input that added nothing.
struct FailedFile {
  std::string input;
  std::string reason;
};

// The run as it stands: a copy taken under the run's lock.
struct ListTally {
  int currentIndex = 0;      // 1-based place of the file being converted; 0 before the first
  std::string currentFile;   // its full path
  int converted = 0;
  int skipped = 0;           // left alone: the output was there already
  int failed = 0;
  std::vector<FailedFile> failures;  // in list order
  std::vector<FailedFile> warnings;  // files saved under another name than planned, with the warning
};

// The policy of the "Exists" preference: one of the choices the window
// offers (those with a caption in the setting's table); other values
// overwrite, as before the preference existed.
ExistsPolicy existsPolicyOf(int value);

// Gathers `sources` on a thread of its own while the window's events go on
// (input events excepted), so a big tree never freezes the window.
GatheredInputs listInputsInBackground(const std::vector<InputSource>& sources);
// True while listInputsInBackground is at work.
bool listingInputs();

// Starts converting plan.inputs on a background thread through the pool the
// console uses: outputs planned before the first file, two inputs that would
// get one output path kept apart (" (n)"), an output that exists already
// handled by `policy`, and missing output folders made when `makesFolders`
// (a run of one file writes only into folders that exist). False when a run
// is still going or no thread could be started.
bool startListRun(RunPlan plan, ExistsPolicy policy, bool makesFolders);
// No new file starts; the running ones finish. The pause gate holds those
// while a question is open.
void stopListRun();
bool listRunAlive();
// Waits for the run's thread to end; at once when there is none.
void waitForListRun();
// The failed files and the warnings only when asked: the progress window's
// polls go without.
ListTally listTally(bool withFailures = true);

}  // namespace tarvex
