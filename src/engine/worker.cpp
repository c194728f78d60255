#include "engine/worker.h"

#include <FreeImage.h>

#include <condition_variable>
#include <thread>

#include "core/random.h"
#include "core/run_state.h"
#include "engine/pipeline.h"
#include "platform/console.h"
#include "platform/date.h"
#include "platform/file_times.h"

namespace tarvex {

namespace {

// Values of "File Timestamp"; CURRENT (0) leaves the time the save gave.
enum FileTimestamp { kTimestampCurrent = 0, kTimestampOriginal = 1, kTimestampCustom = 2 };

struct PauseGate {
  std::mutex lock;
  std::condition_variable changed;
  bool suspended = false;
  bool waiting = false;
};

PauseGate& pauseGate() {
  static PauseGate gate;
  return gate;
}

struct WorkerThread {
  // A run still going when the process ends must not abort the exit.
  ~WorkerThread() {
    if (thread.joinable()) thread.detach();
  }
  std::mutex lock;  // guards thread
  std::thread thread;
  std::atomic<bool> alive{false};
};

WorkerThread& workerThread() {
  static WorkerThread worker;
  return worker;
}

bool mayContinue() { return progressShare().keepRunning.load(std::memory_order_acquire) != 0; }

void publishCurrent(int index, const std::string& path) {
  std::lock_guard<std::mutex> guard(progressLock());
  progressShare().currentIndex = index;
  progressShare().currentFile = path;
}

// What a saved file changes: the naming values of the next file and the time stamp.
void afterSavedFile(const ConversionSettings& s, const FileJob& job, NamingCounters& counters) {
  counters.randomNumber = randomNumber(1, 99999);
  counters.fileCounter += 1;
  stampOutput(s, job);
}

// The file the starter shows beside a run that did not convert everything.
void publishFinished(const FileJob& job) {
  std::lock_guard<std::mutex> guard(progressLock());
  progressShare().lastInput = job.inputPath;
  progressShare().lastFailure = job.failureReason;
}

}  // namespace

void stampOutput(const ConversionSettings& s, const FileJob& job) {
  FileTime time;
  if (s.fileTimestamp == kTimestampOriginal) {
    if (readModificationTime(job.inputPath, time)) setModificationTime(job.outputPath, time);
  } else if (s.fileTimestamp == kTimestampCustom) {
    time.seconds = static_cast<std::int64_t>(timeFromDateValue(s.customTimestamp));
    setModificationTime(job.outputPath, time);
  }
}

ProgressShare& progressShare() {
  static ProgressShare share;
  return share;
}

std::mutex& progressLock() {
  static std::mutex lock;
  return lock;
}

void resetProgressShare() {
  std::lock_guard<std::mutex> guard(progressLock());
  ProgressShare& share = progressShare();
  share.currentIndex = 0;
  share.currentFile.clear();
  share.convertedCount = 0;
  share.lastInput.clear();
  share.lastFailure.clear();
  share.keepRunning.store(1, std::memory_order_release);
}

namespace {

// "tarvex: FILE: REASON" on standard error, when the run asks for it and a
// stage gave a reason.
void explainFailure(const RunPlan& plan, const FileJob& job) {
  if (!plan.explainFailures || job.failureReason.empty()) return;
  writeErrorLine("tarvex: " + job.inputPath + ": " + job.failureReason);
}

}  // namespace

FileJob jobFor(const InputList::value_type& entry, int place, const NamingCounters& counters) {
  FileJob job;
  job.inputPath = entry.first;
  job.relativeFolder = entry.second;
  job.place = place;
  job.fileCounter = counters.fileCounter;
  job.randomNumber = counters.randomNumber;
  return job;
}

int conversionWorker(const RunPlan& plan) {
  NamingCounters& counters = namingCounters();
  int place = 0;
  int converted = 0;
  // A file that fails before it is named shows the name made last.
  std::string shownOutput;
  for (auto entry = plan.inputs.begin(); mayContinue() && entry != plan.inputs.end(); ++entry) {
    place += 1;
    publishCurrent(place, entry->first);
    if (plan.debugMode) writeLine("Processing: " + entry->first);
    const FileJob job = convertFile(plan, jobFor(*entry, place, counters));
    if (!job.converted) explainFailure(plan, job);
    if (!job.outputPath.empty()) shownOutput = job.outputPath;
    if (plan.debugMode) {
      writeLine("Saving As: " + shownOutput);
      writeLine(job.converted ? "OK" : "Not OK");
    }
    publishFinished(job);
    if (!job.converted) continue;
    converted += 1;
    afterSavedFile(plan.settings, job, counters);
  }
  std::lock_guard<std::mutex> guard(progressLock());
  progressShare().convertedCount = converted;
  return 0;
}

void initialiseImageLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { FreeImage_Initialise(FALSE); });
}

bool startConversionWorker(RunPlan plan) {
  initialiseImageLibrary();
  WorkerThread& worker = workerThread();
  std::lock_guard<std::mutex> guard(worker.lock);
  if (worker.alive.load()) return false;
  if (worker.thread.joinable()) worker.thread.join();
  worker.alive.store(true);
  try {
    worker.thread = std::thread([&worker, plan = std::move(plan)] {
      conversionWorker(plan);
      worker.alive.store(false);
    });
  } catch (const std::system_error&) {
    worker.alive.store(false);
    return false;
  }
  return true;
}

bool conversionWorkerAlive() { return workerThread().alive.load(); }

void waitForConversionWorker() {
  WorkerThread& worker = workerThread();
  std::lock_guard<std::mutex> guard(worker.lock);
  if (worker.thread.joinable()) worker.thread.join();
}

void requestStop() {
  std::lock_guard<std::mutex> guard(progressLock());
  progressShare().keepRunning.store(0, std::memory_order_release);
}

void suspendConversionWorker() {
  std::lock_guard<std::mutex> guard(pauseGate().lock);
  pauseGate().suspended = true;
}

void resumeConversionWorker() {
  PauseGate& gate = pauseGate();
  {
    std::lock_guard<std::mutex> guard(gate.lock);
    gate.suspended = false;
  }
  gate.changed.notify_all();
}

bool conversionWorkerWaiting() {
  std::lock_guard<std::mutex> guard(pauseGate().lock);
  return pauseGate().waiting;
}

void passPauseGate() {
  PauseGate& gate = pauseGate();
  std::unique_lock<std::mutex> guard(gate.lock);
  gate.waiting = gate.suspended;
  gate.changed.wait(guard, [&gate] { return !gate.suspended; });
  gate.waiting = false;
}

}  // namespace tarvex
