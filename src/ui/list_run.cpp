#include "ui/list_run.h"

#include <QEventLoop>
#include <QThread>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "core/settings.h"
#include "engine/run/bulk_run.h"

namespace tarvex {

namespace {

std::atomic<bool> listing{false};

// Workers start files in list order, so the latest place is the file shown.
void showCurrent(ListTally& tally, const FileJob& job) {
  if (job.place <= tally.currentIndex) return;
  tally.currentIndex = job.place;
  tally.currentFile = job.inputPath;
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

// What the progress window reads of the pool's files.
BulkEvents ListRun::tallyEvents() {
  BulkEvents events;
  events.started = [this](const FileJob& job) {
    std::lock_guard<std::mutex> guard(lock_);
    showCurrent(tally_, job);
  };
  events.finished = [this](const FileOutcome& outcome) {
    std::lock_guard<std::mutex> guard(lock_);
    showCurrent(tally_, outcome.job);  // a file skipped before it was read never started
    const FileRecord& record = outcome.record;
    for (const std::string& warning : record.warnings) warnings_.insert({outcome.job.place, {record.input, warning}});
    if (record.status == FileStatus::Converted) tally_.converted += 1;
    if (record.status == FileStatus::Skipped) tally_.skipped += 1;
    if (record.status != FileStatus::Failed) return;
    tally_.failed += 1;
    failures_[outcome.job.place] = {record.input, record.reason};
  };
  return events;
}

void ListRun::convert(const RunPlan& plan, const BulkOptions& options) {
  BulkRun bulk(plan, options);
  {
    std::lock_guard<std::mutex> guard(lock_);
    bulk_ = &bulk;
    if (stopAsked_) bulk.stop();
  }
  bulk.run(tallyEvents());
  std::lock_guard<std::mutex> guard(lock_);
  bulk_ = nullptr;
  naming_ = bulk.namingAfter();
}

bool ListRun::start(RunPlan plan, ExistsPolicy policy, bool makesFolders, PauseGate& gate) {
  if (thread_ && thread_->isRunning()) return false;
  thread_.reset();
  {
    std::lock_guard<std::mutex> guard(lock_);
    tally_ = ListTally{};
    failures_.clear();
    warnings_.clear();
    stopAsked_ = false;
    naming_ = plan.naming;
  }
  BulkOptions options = machinePoolOptions();
  options.exists = policy;
  options.createFolders = makesFolders;
  options.pauseGate = &gate;
  thread_.reset(QThread::create([this, plan = std::move(plan), options] { convert(plan, options); }));
  thread_->start();
  return thread_->isRunning() || thread_->isFinished();
}

void ListRun::stop() {
  std::lock_guard<std::mutex> guard(lock_);
  stopAsked_ = true;
  if (bulk_) bulk_->stop();
}

ListRun::~ListRun() { wait(); }

bool ListRun::alive() const { return thread_ && thread_->isRunning(); }

void ListRun::wait() {
  if (thread_) thread_->wait();
}

ListTally ListRun::tally(bool withFailures) const {
  std::lock_guard<std::mutex> guard(lock_);
  ListTally tally = tally_;
  if (!withFailures) return tally;
  for (const auto& [place, file] : failures_) tally.failures.push_back(file);
  for (const auto& [place, warning] : warnings_) tally.warnings.push_back(warning);
  return tally;
}

NamingCounters ListRun::namingAfter() const {
  std::lock_guard<std::mutex> guard(lock_);
  return naming_;
}

}  // namespace tarvex
