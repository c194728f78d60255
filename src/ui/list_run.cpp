#include "ui/list_run.h"

#include <QEventLoop>
#include <QThread>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "core/settings.h"
#include "engine/bulk_run.h"

namespace tarvex {

namespace {

struct ListRun {
  std::mutex lock;  // guards tally, failures, warnings, bulk and stopAsked
  ListTally tally;  // without its failures: they are kept by place
  std::map<int, FailedFile> failures;
  std::multimap<int, FailedFile> warnings;  // by place, each file's in its order
  BulkRun* bulk = nullptr;  // the run going on the thread, to stop it
  bool stopAsked = false;   // a stop that came before the run was planned
  std::unique_ptr<QThread> thread;  // touched by the window's thread only
};

ListRun& listRun() {
  static ListRun run;
  return run;
}

std::atomic<bool> listing{false};

// Workers start files in list order, so the latest place is the file shown.
void showCurrent(ListTally& tally, const FileJob& job) {
  if (job.place <= tally.currentIndex) return;
  tally.currentIndex = job.place;
  tally.currentFile = job.inputPath;
}

// What the progress window reads of the pool's files.
BulkEvents tallyEvents() {
  BulkEvents events;
  events.started = [](const FileJob& job) {
    std::lock_guard<std::mutex> guard(listRun().lock);
    showCurrent(listRun().tally, job);
  };
  events.finished = [](const FileOutcome& outcome) {
    std::lock_guard<std::mutex> guard(listRun().lock);
    ListTally& tally = listRun().tally;
    showCurrent(tally, outcome.job);  // a file skipped before it was read never started
    for (const std::string& warning : outcome.job.warnings)
      listRun().warnings.insert({outcome.job.place, {outcome.job.inputPath, warning}});
    if (outcome.status == FileStatus::Converted) tally.converted += 1;
    if (outcome.status == FileStatus::Skipped) tally.skipped += 1;
    if (outcome.status != FileStatus::Failed) return;
    tally.failed += 1;
    listRun().failures[outcome.job.place] = {outcome.job.inputPath, outcome.job.failureReason};
  };
  return events;
}

void convertList(const RunPlan& plan, const BulkOptions& options) {
  BulkRun bulk(plan, options);
  {
    std::lock_guard<std::mutex> guard(listRun().lock);
    listRun().bulk = &bulk;
    if (listRun().stopAsked) bulk.stop();
  }
  bulk.run(tallyEvents());
  std::lock_guard<std::mutex> guard(listRun().lock);
  listRun().bulk = nullptr;
}

}  // namespace

ExistsPolicy existsPolicyOf(int value) {
  const SettingChoice* choice = findChoice(*settingOf(&ConversionSettings::existsPolicy), value);
  return choice && !choice->captionKey.empty() ? static_cast<ExistsPolicy>(value) : ExistsPolicy::Overwrite;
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

bool startListRun(RunPlan plan, ExistsPolicy policy, bool makesFolders) {
  ListRun& run = listRun();
  if (run.thread && run.thread->isRunning()) return false;
  run.thread.reset();
  {
    std::lock_guard<std::mutex> guard(run.lock);
    run.tally = ListTally{};
    run.failures.clear();
    run.warnings.clear();
    run.stopAsked = false;
  }
  BulkOptions options = machinePoolOptions();
  options.exists = policy;
  options.createFolders = makesFolders;
  run.thread.reset(QThread::create([plan = std::move(plan), options] { convertList(plan, options); }));
  run.thread->start();
  return run.thread->isRunning() || run.thread->isFinished();
}

void stopListRun() {
  std::lock_guard<std::mutex> guard(listRun().lock);
  listRun().stopAsked = true;
  if (listRun().bulk) listRun().bulk->stop();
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
  ListTally tally = listRun().tally;
  if (!withFailures) return tally;
  for (const auto& [place, file] : listRun().failures) tally.failures.push_back(file);
  for (const auto& [place, warning] : listRun().warnings) tally.warnings.push_back(warning);
  return tally;
}

}  // namespace tarvex
