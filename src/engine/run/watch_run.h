// --watch: after the files that are there, a run goes on with each bitmap
// that is written into its input folders or moved there, until it is
// stopped. The new files are converted in rounds, each a bulk run of its
// own with the run's plan and options (naming, the exists policy, the pool
// and the memory budget), so what a round holds is freed when it ends and a
// watch of many hours keeps a flat footprint.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/run/bulk_run.h"

namespace tarvex {

class WatchRun {
 public:
  // `warn` is told of each folder of the trees that cannot be watched (the
  // kernel's limit on watches reached, a folder that cannot be read).
  using Warn = std::function<void(const std::string&)>;
  WatchRun(const RunPlan& plan, const BulkOptions& options, Warn warn);
  ~WatchRun();
  WatchRun(const WatchRun&) = delete;
  WatchRun& operator=(const WatchRun&) = delete;

  // Watches every folder of the trees below `roots` (full paths), new
  // sub-folders as they come. "" when the watches stand, else why not.
  std::string watchTrees(const std::vector<std::string>& roots);

  // Queues the files that came or changed after `since` (wallClockNow()
  // before the trees were listed for the first pass), which that pass
  // (`listed`) has not seen as they are now.
  void catchUp(std::int64_t since, const InputList& listed);

  // Converts the files that come, round after round, until stop(). `events`
  // are those of a bulk run, the files' places counted on over the rounds;
  // `round` is told how many files each round takes before it starts.
  // Returns the totals of all rounds.
  BulkTotals run(const BulkEvents& events, const std::function<void(int)>& round);

  // The first round's "%n%" and "%rnd%" go on from the pass before it.
  void continueNaming(const NamingCounters& naming);

  // From any thread: the running files finish, then run() returns.
  void stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tarvex
