// A run of many files: the files converted by a pool of workers as the walk
// of the inputs gives them, each output named by the run's OutputClaims as
// its file comes (two inputs never get one name, an existing file meets the
// --exists policy), each file with its own job through the same
// convertFile, within a memory budget. The console and the window both run
// their lists through it; what they show comes from its events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/json_lines.h"
#include "core/run_state.h"
#include "engine/run/output_claims.h"
#include "engine/run/output_conflicts.h"
#include "engine/run/shard.h"

namespace tarvex {

class PauseGate;

struct BulkOptions {
  unsigned jobs = 1;                 // files converted at once
  std::int64_t memoryBudget = 0;     // bytes the running files' estimates may sum to; 0 = no bound
  ExistsPolicy exists = ExistsPolicy::Overwrite;
  bool besideInputs = false;         // each output goes to its input's folder instead of the plan's
  bool createFolders = true;         // an output's missing folders are made (not for a run of one file)
  Shard shard;                       // the share of the planned list this run converts
  PauseGate* pauseGate = nullptr;    // the front end's gate, which it holds; the run's own when none
};

// The pool this machine allows: a worker for each processor the process may
// keep busy and a budget of the memory still available. Both front ends
// start from it.
BulkOptions machinePoolOptions();

// One finished file as the events see it: its job and its record (input,
// output, status, reason, warnings, time and bytes), which the console's
// lines, JSON lines and joblog, the window's Details and every count read.
struct FileOutcome {
  const FileJob& job;
  FileRecord record;
};

// The record of a finished job; `bytes` is -1 when no file was written.
FileRecord recordOf(const FileJob& job, FileStatus status, std::int64_t bytes, std::int64_t ms);

// A clash of two inputs over one name reaches the file's job.warnings,
// naming the file actually written.
struct BulkEvents {
  std::function<void(const FileJob&)> started;         // before the file is read
  std::function<void(const FileOutcome&)> finished;    // called for one file at a time
  // A file whose estimate alone is over the budget, as it starts alone.
  // Called for one file at a time.
  std::function<void(const FileJob&, std::int64_t estimate, std::int64_t budget)> overBudget;
  // The walk has found `files` of the share so far; `complete` once it is
  // over, when `files` is the share's size. Called for one file at a time.
  std::function<void(std::size_t files, bool complete)> listed;
};

// A new walk of a run's inputs from the start, each time it is called.
using InputFeed = std::function<std::unique_ptr<FileStream>()>;

struct BulkTotals {
  int converted = 0;
  int skipped = 0;
  int failed = 0;
  int notStarted = 0;  // left out because the run was stopped
};

class BulkRun {
 public:
  // Plans plan.inputs in list order, all of them before the first file
  // starts. plan.naming gives the first file's "%n%" and "%rnd%"; "%n%" is
  // then the file's place in the list. A plan moved in hands its list over
  // without a copy.
  BulkRun(RunPlan plan, const BulkOptions& options);
  // The inputs as `feed` walks them, in the run's order, none held: the
  // files start as they come, and their names are decided as they come.
  BulkRun(RunPlan plan, InputFeed feed, const BulkOptions& options);
  ~BulkRun();
  BulkRun(const BulkRun&) = delete;
  BulkRun& operator=(const BulkRun&) = delete;

  // Walks the whole list once, naming every file, for a plan: after it the
  // share's size is known. Instead of run().
  void listAll();
  // The plan, one row per input of the share in list order, as the files
  // are now; instead of run().
  std::vector<PlannedFile> planned();
  // The same rows one at a time, for a list too long to hold: the list is
  // walked again, after listAll().
  void eachPlanned(const std::function<void(const PlannedFile&)>& row);
  // The files of options.shard the walk has found, the whole list's without
  // one: all of them once the walk is over.
  std::size_t shareSize() const;
  // True when every output is named before its picture is read: only then
  // can shards of a run agree on the names without meeting.
  bool namesOutputsUpFront() const;

  // Converts the list on up to options.jobs threads (the calling one when 1)
  // and returns when every started file is finished.
  BulkTotals run(const BulkEvents& events);
  // The naming values the front end's next run starts from: "%n%" goes on
  // after the last converted place, "%rnd%" is new when a file was saved.
  NamingCounters namingAfter() const;

  // From any thread: no file starts any more; the running ones finish.
  void stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tarvex
