// The run of a list in the window: listing the inputs away from the window's
// thread, and the run that converts a plan's inputs, with what the progress
// window reads of it while it goes.
#pragma once

#include <QThread>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/input_gathering.h"
#include "core/run_state.h"
#include "engine/run/bulk_run.h"
#include "engine/run/output_conflicts.h"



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

  // The files the run is through with, whatever became of them.
  int done() const { return converted + skipped + failed; }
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

// The conversion of a plan's inputs on a background thread through the pool
// the console uses, with what the progress window reads of it while it
// goes: outputs planned before the first file, two inputs that would get
// one output path kept apart (" (n)"), an output that exists already
// handled by the policy, and missing output folders made when asked (a run
// of one file writes only into folders that exist). Each progress window
// has its own; it waits for its thread as it goes.
class ListRun {
 public:
  ListRun() = default;
  ~ListRun();
  ListRun(const ListRun&) = delete;
  ListRun& operator=(const ListRun&) = delete;

  // False when this run is still going or no thread could be started.
  // `gate` (the window's, which outlives the run) holds the files while a
  // question is open.
  bool start(RunPlan plan, ExistsPolicy policy, bool makesFolders, PauseGate& gate);
  // No new file starts; the running ones finish. The pause gate holds those
  // while a question is open.
  void stop();
  bool alive() const;
  // Waits for the thread to end; at once when there is none.
  void wait();
  // The failed files and the warnings only when asked: the progress
  // window's polls go without.
  ListTally tally(bool withFailures = true) const;
  // The naming values the window's next run starts from; after wait().
  NamingCounters namingAfter() const;

 private:
  void convert(const RunPlan& plan, const BulkOptions& options);
  BulkEvents tallyEvents();

  mutable std::mutex lock_;  // guards tally_, failures_, warnings_, bulk_, stopAsked_ and naming_
  ListTally tally_;          // without its failures: they are kept by place
  std::map<int, FailedFile> failures_;
  std::multimap<int, FailedFile> warnings_;  // by place, each file's in its order
  BulkRun* bulk_ = nullptr;  // the run going on the thread, to stop it
  bool stopAsked_ = false;   // a stop that came before the run was planned
  NamingCounters naming_;
  std::unique_ptr<QThread> thread_;  // touched by the window's thread only
};

}  // namespace tarvex
