// The last part of a console run: what it shows while its files finish (the
// debug lines, each failed file's reason, the JSON lines, the joblog and the
// progress line, all from the records of the run's events) and the closing
// lines, counted over those records.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "cli/console_batch.h"
#include "cli/console_inputs.h"
#include "cli/console_voice.h"
#include "cli/joblog.h"
#include "cli/parser.h"
#include "core/json_lines.h"
#include "core/progress_line.h"
#include "engine/bmp/bitmap_reader.h"
#include "engine/run/bulk_run.h"
#include "engine/run/memory_budget.h"
#include "i18n/catalogue.h"
#include "platform/console.h"
#include "platform/stop_signals.h"
#include "platform/terminal.h"

namespace tarvex {

// What the console shows while the files of a run finish: the debug lines,
// each failed file's reason, the JSON lines and the progress line.
class RunDisplay {
 public:
  // `total` counts the inputs that added nothing, which are `failed` already.
  RunDisplay(bool quiet, bool debug, const BatchRequest& request, int total, int failed, Joblog* joblog = nullptr)
      : quiet_(quiet), debug_(debug), json_(request.json), joblog_(joblog), start_(std::chrono::steady_clock::now()) {
    counts_.total = total;
    counts_.done = failed;
    counts_.failed = failed;
    problems_ = failed;
    if (showsProgress(request.progress, standardErrorIsTerminal(), quiet))
      progress_.emplace(writeErrorText, [this] { return seconds(); }, standardErrorColumns());
  }

  BulkEvents events() {
    BulkEvents events;
    events.started = [this](const FileJob& job) {
      if (debug_) writeLine("Processing: " + job.inputPath);
    };
    events.finished = [this](const FileOutcome& outcome) { finished(outcome); };
    events.overBudget = [this](const FileJob& job, std::int64_t estimate, std::int64_t budget) {
      errorLine("tarvex: warning: " + overBudgetWarning(job.inputPath, estimate, budget));
    };
    events.listed = [this](std::size_t files, bool complete) { listed(files, complete); };
    return events;
  }

  // A round of a watch adds its files to the total.
  void addFiles(int files) {
    std::lock_guard<std::mutex> guard(lock_);
    counts_.total += files;
  }

  // An input of a walked list that added no file: a failed file of the run.
  void inputProblem(const InputProblem& problem) {
    errorLine("tarvex: input " + problem.path + " " + problem.reason);
    if (json_) writeLine(problemJson(problem));
    std::lock_guard<std::mutex> guard(lock_);
    problems_ += 1;
    counts_.total += 1;
    counts_.done += 1;
    counts_.failed += 1;
    if (progress_) progress_->update(counts_);
  }

  // Told how many files the walk found once it is over.
  void onListComplete(std::function<void(std::size_t)> told) { listComplete_ = std::move(told); }

  // Clears the progress line before the closing lines.
  void end() {
    if (progress_) progress_->clear();
  }

  double seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

  // The first file that failed in the run, "FILE: REASON"; "" when none did.
  const std::string& firstFailure() const { return firstFailure_; }

 private:
  // The total grows as the walk finds files; the line says "so far" until it ends.
  void listed(std::size_t files, bool complete) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      counts_.total = static_cast<std::int64_t>(files) + problems_;
      counts_.complete = complete;
      if (progress_ && (complete || files % 64 == 0)) progress_->update(counts_);
    }
    if (complete && listComplete_) listComplete_(files);
  }

  void finished(const FileOutcome& outcome) {
    const FileJob& job = outcome.job;
    // What the file lost on its way came first, then where it went.
    for (const std::string& loss : job.losses) errorLine("tarvex: " + job.inputPath + ": " + loss);
    for (const std::string& warning : job.warnings) errorLine("tarvex: warning: " + warning);
    const FileRecord& record = outcome.record;
    if (record.status == FileStatus::Failed && !quiet_ && !job.failureReason.empty())
      errorLine("tarvex: " + job.inputPath + ": " + job.failureReason);
    // A file that fails before it is named shows the name made last.
    if (!job.outputPath.empty()) shownOutput_ = job.outputPath;
    if (debug_) {
      // The decoder's own complaints belong in the debug listing, never on the terminal otherwise.
      for (const std::string& message : job.decoderMessages) writeLine(message);
      writeLine("Saving As: " + shownOutput_);
      writeLine(job.converted ? "OK" : "Not OK");
    }
    if (json_) writeLine(fileRecordJson(record));
    if (joblog_) joblog_->write(record, job.place);
    std::lock_guard<std::mutex> guard(lock_);
    counts_.done += 1;
    if (record.status == FileStatus::Failed) {
      counts_.failed += 1;
      if (firstFailure_.empty()) firstFailure_ = job.inputPath + ": " + job.failureReason;
    }
    counts_.elapsedSeconds = seconds();
    if (progress_) progress_->update(counts_);
  }

  void errorLine(const std::string& line) {
    if (progress_) progress_->printAbove(line);
    else writeErrorLine(line);
  }

  bool quiet_;
  bool debug_;
  bool json_;
  Joblog* joblog_;
  std::chrono::steady_clock::time_point start_;
  std::optional<ProgressLine> progress_;
  std::mutex lock_;  // counts_ and problems_: the walk tells of its files while others finish
  ProgressCounts counts_;
  std::int64_t problems_ = 0;  // inputs that added no file
  std::function<void(std::size_t)> listComplete_;
  std::string shownOutput_;
  std::string firstFailure_;
};


// The closing lines of a run, a dry run's listing among them.
class ConsoleSummary {
 public:
  ConsoleSummary(const ConsoleVoice& voice, const BatchRequest& request, const ConsoleInputs& inputs)
      : voice_(voice), request_(request), inputs_(inputs) {}

  // On standard error, after a list: with -q, how many failed and where
  // their reasons are; after a stop, how to convert the rest.
  void adviseAfterList(const BulkTotals& totals, int added, const std::string& firstFailure) const {
    const int failed = totals.failed + inputs_.problemCount();
    if (voice_.quiet() && failed > 0) {
      const std::vector<InputProblem>& problems = inputs_.problems();
      const std::string first = !firstFailure.empty() ? firstFailure
                                : !problems.empty()     ? problems.front().path + ": " + problems.front().reason
                                                        : "";
      printReason(std::to_string(failed) + " of " + std::to_string(added + inputs_.problemCount()) +
                  " files failed (the first, " + first +
                  "); without -q each failed file is named on standard error with its reason");
    }
    if (!StopSignals::requested() || request_.watch) return;
    const bool resumes = request_.settings.exists() == ExistsPolicy::Skip ||
                         request_.settings.exists() == ExistsPolicy::Update;
    printReason("stopped: " + std::to_string(totals.notStarted) + " files were not started; " +
                (resumes ? "the same command again" : "the same command with --exists=skip (or --exists=update)") +
                " converts only what is missing");
  }

  // --dry-run: each input, where it would go and what would happen, its
  // headers read (no pixels) so a file that would fail says why; then the
  // summary a run would end with. Nothing is written.
  BatchOutcome listPlan(BulkRun& bulk, int added) const {
    BulkTotals totals;
    bulk.eachPlanned([&](const PlannedFile& row) {
      FileRecord record{row.input, row.output, FileStatus::Converted, row.reason, 0, 0, -1, 0, row.warnings};
      std::string action = row.replaces ? "overwrite" : "write";
      if (row.action == ExistsAction::Write) record.reason = checkBitmapFile(row.input, record.width, record.height);
      if (row.action == ExistsAction::Skip) {
        record.status = FileStatus::Skipped;
        action = "skip";
      } else if (row.action == ExistsAction::Fail || !record.reason.empty()) {
        record.status = FileStatus::Failed;
        action = "fail";
      }
      totals.converted += record.status == FileStatus::Converted;
      totals.skipped += record.status == FileStatus::Skipped;
      totals.failed += record.status == FileStatus::Failed;
      for (const std::string& warning : row.warnings) printWarning(warning);
      const std::string because = record.reason.empty() ? "" : " (" + record.reason + ")";
      if (request_.json) writeLine(fileRecordJson(record));
      else writeLine(row.input + " -> " + row.output + ": " + action + because);
    });
    return summariseList(totals, added, 0);
  }

  // The closing lines, counted over the run.
  BatchOutcome summarise(const BulkTotals& totals, int added, double seconds) const {
    if (!inputs_.singleFile()) return summariseList(totals, added, seconds);
    const bool interrupted = StopSignals::requested();
    if (!interrupted && totals.converted == 0 && totals.skipped == 0) {
      voice_.outcomeLine(LookupText("Msg", "Conversion is not complete"));
      return BatchOutcome::Stopped;
    }
    if (interrupted) voice_.outcomeLine(LookupText("Msg", "Conversion is not complete"));
    else voice_.status("Msg", "Conversion complete");
    voice_.status("Msg", "Files converted", std::to_string(totals.converted), std::to_string(added));
    countLine("Files skipped: ", totals.skipped);
    if (interrupted) return BatchOutcome::Interrupted;
    return totals.failed == 0 ? BatchOutcome::Converted : BatchOutcome::Failed;
  }

  // The window's catalogue texts say "Skipped: N" and "Failed: N" under its
  // own counts; the console lines name what they count, as the line of
  // files converted does.
  void countLine(std::string_view label, int count) const {
    if (count != 0 && !voice_.quiet() && !request_.json) writeLine(std::string(label) + std::to_string(count));
  }

  // A list ends with its counts whatever happened: the inputs that added no
  // file count as failed files (and among the files of the run), a refusal
  // of --exists=fail is a failed file, and only a signal says "Conversion
  // stopped". A dry run gives the counts it foresees.
  BatchOutcome summariseList(const BulkTotals& totals, int added, double seconds) const {
    const int failed = totals.failed + inputs_.problemCount();
    if (request_.json) writeLine(summaryJson({added, totals.converted, totals.skipped, failed, seconds}));
    // A watch ends only when it is told to: that is its normal end.
    const bool interrupted = StopSignals::requested() && !request_.watch;
    if (interrupted) voice_.outcomeLine(LookupText("Msg", "Conversion is not complete"));
    else if (!request_.dryRun) voice_.status("Msg", "Conversion complete");
    voice_.status("Msg", "Files converted", std::to_string(totals.converted),
                         std::to_string(added + inputs_.problemCount()));
    countLine("Files skipped: ", totals.skipped);
    countLine("Files failed: ", failed);
    if (interrupted) return BatchOutcome::Interrupted;
    return failed == 0 ? BatchOutcome::Converted : BatchOutcome::Failed;
  }


 private:
  const ConsoleVoice& voice_;
  const BatchRequest& request_;
  const ConsoleInputs& inputs_;
};

}  // namespace tarvex
