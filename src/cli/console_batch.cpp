#include "cli/console_batch.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cli/console_inputs.h"
#include "cli/console_report.h"
#include "cli/console_step_checks.h"
#include "cli/console_voice.h"
#include "cli/joblog.h"
#include "cli/keywords.h"
#include "cli/notices.h"
#include "cli/options.h"
#include "core/formats.h"
#include "core/input_gathering.h"
#include "core/json_lines.h"
#include "core/progress_line.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/text.h"
#include "engine/bmp/bitmap_reader.h"
#include "engine/run/bulk_run.h"
#include "engine/drawing/draw_module.h"
#include "engine/run/memory_budget.h"
#include "engine/run/naming.h"
#include "engine/run/run_plan.h"
#include "engine/run/watch_run.h"
#include "i18n/catalogue.h"
#include "platform/atomic_file.h"
#include "platform/console.h"
#include "platform/folder_tree.h"
#include "platform/folder_watch.h"
#include "platform/paths.h"
#include "platform/stop_signals.h"
#include "platform/terminal.h"

namespace tarvex {

namespace {


// One batch run: its parts check the inputs, the output folder and the
// format, then the steps (each stopping at its first problem with one
// "Error: " line), plan the run through the one table of checks, convert,
// and report from the records of the run's events.
class ConsoleBatch {
 public:
  ConsoleBatch(bool quiet, const BatchRequest& request)
      : request_(request),
        s_(request.settings),
        voice_(quiet, request.json, request.debug, request.settings),
        inputs_(voice_, request),
        steps_(voice_, request.settings),
        summary_(voice_, request, inputs_) {}

  BatchOutcome run() {
    voice_.status("General", "Preparing");
    if (!inputs_.check()) return BatchOutcome::Error;
    steps_.listInputOptions();
    if (!steps_.checkOutputOptions(inputs_.conversionType()) || !steps_.checkTransform() ||
        !steps_.checkAdjustment())
      return BatchOutcome::Error;
    steps_.listFrame();
    if (!steps_.checkWatermark()) return BatchOutcome::Error;
    steps_.listNaming();
    if (!steps_.checkListMask(inputs_.singleFile())) return BatchOutcome::Error;
    return convert();
  }

 private:
  // The run as the checks and the plan see it, its files still to come.
  RunRequest runRequest() const {
    RunRequest run;
    run.outputFolder = inputs_.outputFolder();
    run.formatKey = inputs_.conversionType();
    run.settings = s_;
    run.naming = freshNamingCounters();
    run.besideInputs = inputs_.besideInputs();
    run.folderMayBeMissing = !inputs_.singleFile();  // a list makes it; a dry run does not need it
    run.mayStartEmpty = request_.watch;
    run.needsDrawing = !request_.dryRun;
    return run;
  }

  static bool has(const PlannedRun& planned, RunProblem problem) {
    return std::find(planned.problems.begin(), planned.problems.end(), problem) != planned.problems.end();
  }

  BulkOptions bulkOptions() const {
    // One file needs neither a pool nor a budget: the machine's limits are not read.
    BulkOptions options = inputs_.singleFile() ? BulkOptions{} : machinePoolOptions();
    if (request_.jobs) options.jobs = request_.jobs;
    if (request_.maxMemory) options.memoryBudget = request_.maxMemory;
    options.exists = std::clamp(s_.exists(), ExistsPolicy::Overwrite, ExistsPolicy::Fail);
    options.besideInputs = inputs_.besideInputs();
    options.shard = request_.shard;
    // One file is converted as it always was: into folders that exist.
    options.createFolders = !inputs_.singleFile();
    return options;
  }

  BatchOutcome convert() {
    voice_.status("General", "Importing");
    RunRequest run = runRequest();
    // A walked list has found a file; how many it adds is known when it ends.
    const bool streamed = inputs_.streamed();
    run.mayStartEmpty = run.mayStartEmpty || streamed;
    const int added = streamed ? 0 : inputs_.importInto(run.inputs);
    if (!streamed) voice_.status("Msg", "Import complete", std::to_string(added));
    PlannedRun planned = planRun(std::move(run));
    if (has(planned, RunProblem::EmptyInput)) {
      if (inputs_.singleFile()) printReason(inputs_.refusal());
      voice_.outcomeLine(LookupText("Msg", "Conversion is not complete"));
      voice_.outcomeLine(LookupText("Msg", "Empty input files"));
      return BatchOutcome::Stopped;
    }
    // The checks before have said what else the plan could find.
    for (RunProblem problem : planned.problems) {
      if (problem == RunProblem::MissingDrawingModule) continue;
      voice_.fail(runCheckOf(problem)->consoleText, "");
      return BatchOutcome::Error;
    }
    RunPlan& plan = planned.plan;
    const std::string firstInput = streamed ? inputs_.firstFile()
                                   : plan.inputs.empty() ? std::string()
                                                         : plan.inputs.begin()->first;
    std::unique_ptr<BulkRun> made = makeRun(plan, streamed);
    BulkRun& bulk = *made;
    if (!shardNamesAgree(bulk)) return BatchOutcome::Error;
    if (request_.dryRun) return listPlan(bulk, streamed);
    voice_.status("General", "Converting");
    // Without the drawing module the stages would skip what they draw and
    // report success; the file fails here instead, before the run starts.
    if (has(planned, RunProblem::MissingDrawingModule)) {
      printReason((firstInput.empty() ? "" : firstInput + ": ") + missingDrawingReason(s_));
      voice_.outcomeLine(LookupText("Msg", "Conversion is not complete"));
      return BatchOutcome::Stopped;
    }
    Joblog joblog;
    if (!openJoblog(joblog)) return BatchOutcome::Error;
    std::unique_ptr<WatchRun> watch;
    if (request_.watch && !(watch = startWatch(plan))) return BatchOutcome::Error;
    // A shard counts the files of its share.
    RunDisplay display(voice_.quiet(), voice_.debugging(), request_, static_cast<int>(bulk.shareSize()) + inputs_.problemCount(),
                       inputs_.problemCount(), request_.joblog.empty() ? nullptr : &joblog);
    if (streamed) showWalk(display);
    // A signal ends a run of one file at once, as it always did; a list
    // finishes the files that are running first.
    StopSignals signals;
    if (!inputs_.singleFile()) signals.install([&bulk, &watch] {
      bulk.stop();
      if (watch) watch->stop();
    });
    BulkTotals totals = bulk.run(display.events());
    int files = static_cast<int>(bulk.shareSize());
    if (watch && !StopSignals::requested()) {
      watch->continueNaming(bulk.namingAfter());
      const BulkTotals watched = watch->run(display.events(), [&](int round) {
        display.addFiles(round);
        files += round;
      });
      totals.converted += watched.converted;
      totals.skipped += watched.skipped;
      totals.failed += watched.failed;
    }
    display.end();
    const BatchOutcome outcome = summary_.summarise(totals, files, display.seconds());
    if (!inputs_.singleFile()) summary_.adviseAfterList(totals, files, display.firstFailure());
    return outcome;
  }

  // The run takes the list over; a watch still needs it to know what it has seen.
  std::unique_ptr<BulkRun> makeRun(RunPlan& plan, bool streamed) {
    if (streamed) return std::make_unique<BulkRun>(std::move(plan), inputs_.feed(), bulkOptions());
    if (request_.watch) return std::make_unique<BulkRun>(RunPlan(plan), bulkOptions());
    return std::make_unique<BulkRun>(std::move(plan), bulkOptions());
  }

  // The plan is listed whole before its rows, as before a run.
  BatchOutcome listPlan(BulkRun& bulk, bool streamed) {
    if (streamed) {
      bulk.listAll();
      voice_.status("Msg", "Import complete", std::to_string(bulk.shareSize()));
    }
    return summary_.listPlan(bulk, static_cast<int>(bulk.shareSize()));
  }

  // What the walk meets while the files convert: the inputs that add
  // nothing, and the end of the import.
  void showWalk(RunDisplay& display) {
    inputs_.onProblem([&display](const InputProblem& problem) { display.inputProblem(problem); });
    display.onListComplete([this](std::size_t files) { voice_.status("Msg", "Import complete", std::to_string(files)); });
  }

  // --watch: the watches on the folders named, set before the first pass
  // converts, and the files that came since they were listed.
  std::unique_ptr<WatchRun> startWatch(const RunPlan& plan) const {
    std::vector<std::string> roots;
    for (const InputSource& source : request_.inputs)
      if (source.kind == InputSourceKind::Path && isFolder(fullInputPath(source.text)))
        roots.push_back(fullInputPath(source.text));
    if (roots.empty()) {
      voice_.fail("Invalid input file", "--watch watches folders: name at least one folder with -i");
      return nullptr;
    }
    auto warn = [](const std::string& text) { printWarning(text); };
    auto watch = std::make_unique<WatchRun>(plan, bulkOptions(), warn);
    if (const std::string problem = watch->watchTrees(roots); !problem.empty()) {
      voice_.fail("Invalid input file", problem);
      return nullptr;
    }
    watch->catchUp(inputs_.listedAt(), plan.inputs);
    return watch;
  }

  // Shards agree on the names only when the plan fixes them all.
  bool shardNamesAgree(const BulkRun& bulk) const {
    if (request_.shard.count <= 1 || bulk.namesOutputsUpFront()) return true;
    return voice_.fail("Invalid shard value",
                       "--shard needs a --filename-mask whose names are known before the picture "
                       "is read: %width%, %height% and %bpp% would let two shards choose one name");
  }

  bool openJoblog(Joblog& joblog) const {
    if (request_.joblog.empty()) return true;
    const std::string problem = joblog.open(request_.joblog);
    return problem.empty() ||
           voice_.fail("Invalid joblog file", "joblog " + absolutePath(request_.joblog) + " " + problem);
  }

  const BatchRequest& request_;
  const ConversionSettings& s_;
  ConsoleVoice voice_;
  ConsoleInputs inputs_;
  ConsoleStepChecks steps_;
  ConsoleSummary summary_;
};

}  // namespace

BatchOutcome runConsoleBatch(bool quiet, const BatchRequest& request) { return ConsoleBatch(quiet, request).run(); }

}  // namespace tarvex
