#include "ui/list_run.h"

#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "engine/naming.h"
#include "engine/worker.h"
#include "platform/paths.h"

namespace tarvex {

namespace {

struct ListRun {
  std::mutex lock;  // guards tally
  ListTally tally;
  std::unique_ptr<QThread> thread;  // touched by the window's thread only
};

ListRun& listRun() {
  static ListRun run;
  return run;
}

std::atomic<bool> listing{false};

bool mayContinue() { return progressShare().keepRunning.load(std::memory_order_acquire) != 0; }

// The folder a file's name is made in: the output folder, and the input's
// own folder below it when sub-folders are kept.
std::string namingFolder(const RunPlan& plan, const std::string& relativeFolder) {
  return plan.settings.keepSubfolders ? plan.outputFolder + relativeFolder : plan.outputFolder;
}

// Where each input is to be saved, as far as it is known before the file is
// read: "%n%" counts on from the present counter as if every file is saved.
std::vector<PlannedOutput> plannedOutputs(const RunPlan& plan) {
  std::vector<PlannedOutput> planned;
  NamingCounters counters = namingCounters();
  int place = 0;
  for (const auto& entry : plan.inputs) {
    place += 1;
    planned.push_back({entry.first, outputName(plan, jobFor(entry, place, counters))});
    counters.fileCounter += 1;
  }
  return planned;
}

enum class FileEnd { Started, Converted, Skipped, Failed };

// What the progress window sees of the file at `place`.
void record(const std::string& input, int place, FileEnd end, std::string reason = {}) {
  std::lock_guard<std::mutex> guard(listRun().lock);
  ListTally& tally = listRun().tally;
  tally.currentIndex = place;
  tally.currentFile = input;
  if (end == FileEnd::Converted) tally.converted += 1;
  if (end == FileEnd::Skipped) tally.skipped += 1;
  if (end == FileEnd::Failed) {
    tally.failed += 1;
    tally.failures.push_back({input, std::move(reason)});
  }
}

struct FileResult {
  bool ran = false;  // the worker took the file (no stop came first)
  bool converted = false;
  std::string reason;
};

// One file by the worker's own procedure: a plan of that one entry.
FileResult convertOne(RunPlan& single, const InputList::value_type& entry) {
  single.inputs = {entry};
  {
    std::lock_guard<std::mutex> guard(progressLock());
    progressShare().lastInput.clear();
    progressShare().lastFailure.clear();
  }
  conversionWorker(single);
  std::lock_guard<std::mutex> guard(progressLock());
  return {progressShare().lastInput == entry.first, progressShare().convertedCount == 1,
          progressShare().lastFailure};
}

// A file that goes to another name than its mask gives (" (n)"): it is
// converted into a hidden folder beside that name and then moved there, so
// the name is taken only by a complete file and nothing is overwritten.
FileResult convertRenamed(const RunPlan& single, const InputList::value_type& entry, const std::string& planned,
                          const std::string& target) {
  QTemporaryDir temporary(QString::fromStdString(folderPart(target) + ".tarvex-XXXXXX"));
  if (!temporary.isValid()) return {true, false, "no temporary folder beside " + target};
  RunPlan inside = single;
  inside.outputFolder = withTrailingSlash(temporary.path().toStdString());
  inside.settings.keepSubfolders = 0;
  FileResult result = convertOne(inside, entry);
  if (!result.converted) return result;
  const std::string made = inside.outputFolder + planned.substr(namingFolder(single, entry.second).size());
  // In one step, replacing a file of that name only where the policy let it
  // be written over (a rerun of two inputs that share a name).
  std::error_code error;
  std::filesystem::rename(made, target, error);
  if (error) return {true, false, "the output could not be moved to " + target + ": " + error.message()};
  return result;
}

void convertList(RunPlan plan, ExistsPolicy policy) {
  std::vector<PlannedOutput> planned = plannedOutputs(plan);
  std::set<std::string> plannedPaths;
  for (const PlannedOutput& output : planned) plannedPaths.insert(output.output);
  std::vector<PlannedOutput> given = planned;
  separateCollidingOutputs(given);
  for (const PlannedOutput& output : given) plannedPaths.insert(output.output);

  // The plan of one file at a time: the list itself is not copied along.
  RunPlan single = plan;
  single.inputs.clear();
  int place = 0;
  for (const auto& entry : plan.inputs) {
    if (!mayContinue()) break;
    const std::string& wanted = given[place].output;
    place += 1;
    record(entry.first, place, FileEnd::Started);
    const std::string folder = namingFolder(plan, entry.second);
    if (!isFolder(folder) && !QDir().mkpath(QString::fromStdString(folder))) {
      record(entry.first, place, FileEnd::Failed, "the folder " + folder + " cannot be made");
      continue;
    }
    const ExistsDecision decision = decideExisting(policy, wanted, [&](const std::string& path) {
      return fileExists(path) || (path != wanted && plannedPaths.count(path) != 0);
    });
    if (decision.action == ExistsAction::Skip) {
      record(entry.first, place, FileEnd::Skipped);
      continue;
    }
    if (decision.action == ExistsAction::Fail) {
      record(entry.first, place, FileEnd::Failed, decision.reason);
      continue;
    }
    plannedPaths.insert(decision.path);
    const std::string& mine = planned[static_cast<size_t>(place - 1)].output;
    FileResult result = decision.path == mine ? convertOne(single, entry)
                                              : convertRenamed(single, entry, mine, decision.path);
    if (!result.ran) break;
    record(entry.first, place, result.converted ? FileEnd::Converted : FileEnd::Failed, result.reason);
  }
}

}  // namespace

ExistsPolicy existsPolicyOf(int value) {
  if (value == 1) return ExistsPolicy::Skip;
  if (value == 2) return ExistsPolicy::Rename;
  return ExistsPolicy::Overwrite;
}

GatheredInputs listInputsInBackground(const std::vector<InputSource>& sources) {
  GatheredInputs result;
  listing = true;
  QEventLoop loop;
  std::unique_ptr<QThread> thread(QThread::create([&result, &sources] { result = gatherInputs(sources); }));
  QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
  thread->start();
  // The quit is queued to this thread, so a listing that ends at once is not missed.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  thread->wait();
  listing = false;
  return result;
}

bool listingInputs() { return listing; }

bool startListRun(RunPlan plan, ExistsPolicy policy) {
  initialiseImageLibrary();
  ListRun& run = listRun();
  if (run.thread && run.thread->isRunning()) return false;
  run.thread.reset();
  {
    std::lock_guard<std::mutex> guard(run.lock);
    run.tally = ListTally{};
  }
  run.thread.reset(QThread::create([plan = std::move(plan), policy]() mutable { convertList(std::move(plan), policy); }));
  run.thread->start();
  return run.thread->isRunning() || run.thread->isFinished();
}

bool listRunAlive() {
  const ListRun& run = listRun();
  return run.thread && run.thread->isRunning();
}

void waitForListRun() {
  if (listRun().thread) listRun().thread->wait();
}

ListTally listTally(bool withFailures) {
  std::lock_guard<std::mutex> guard(listRun().lock);
  const ListTally& tally = listRun().tally;
  if (withFailures) return tally;
  return {tally.currentIndex, tally.currentFile, tally.converted, tally.skipped, tally.failed, {}};
}

}  // namespace tarvex
