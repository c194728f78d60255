#include "engine/worker.h"

#include <FreeImage.h>

#include <condition_variable>
#include <thread>

#include "core/random.h"
#include "core/run_state.h"
#include "core/settings.h"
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

// The output's time stamp after a saved file; a failure to set it is ignored.
void stampOutput(const ConversionSettings& s, const RunState& run) {
  FileTime time;
  if (s.fileTimestamp == kTimestampOriginal) {
    if (readModificationTime(run.inputPath, time)) setModificationTime(run.outputPath, time);
  } else if (s.fileTimestamp == kTimestampCustom) {
    time.seconds = static_cast<std::int64_t>(timeFromDateValue(s.customTimestamp));
    setModificationTime(run.outputPath, time);
  }
}

// What a saved file changes: the naming values of the next file and the time stamp.
void afterSavedFile(const ConversionSettings& s, RunState& run) {
  run.randomNumber = randomNumber(1, 99999);
  run.fileCounter += 1;
  stampOutput(s, run);
}

}  // namespace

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
  share.keepRunning.store(1, std::memory_order_release);
}

namespace {

// "tarvex: FILE: REASON" on standard error, when the run asks for it and a
// stage gave a reason.
void explainFailure(const RunState& run) {
  if (!run.explainFailures || run.failureReason.empty()) return;
  writeErrorLine("tarvex: " + run.inputPath + ": " + run.failureReason);
}

}  // namespace

int conversionWorker() {
  const ConversionSettings& s = settings();
  RunState& run = runState();
  int index = 0;
  int converted = 0;
  for (auto entry = inputList().begin(); mayContinue() && entry != inputList().end(); ++entry) {
    index += 1;
    run.inputPath = entry->first;
    run.relativeFolder = entry->second;
    publishCurrent(index, run.inputPath);
    if (run.debugMode) writeLine("Processing: " + run.inputPath);
    run.failureReason.clear();
    bool ok = convertFile(s, run);
    if (!ok) explainFailure(run);
    if (run.debugMode) {
      writeLine("Saving As: " + run.outputPath);
      writeLine(ok ? "OK" : "Not OK");
    }
    if (!ok) continue;
    converted += 1;
    afterSavedFile(s, run);
  }
  std::lock_guard<std::mutex> guard(progressLock());
  progressShare().convertedCount = converted;
  return 0;
}

void initialiseImageLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { FreeImage_Initialise(FALSE); });
}

bool startConversionWorker() {
  initialiseImageLibrary();
  WorkerThread& worker = workerThread();
  std::lock_guard<std::mutex> guard(worker.lock);
  if (worker.alive.load()) return false;
  if (worker.thread.joinable()) worker.thread.join();
  worker.alive.store(true);
  try {
    worker.thread = std::thread([&worker] {
      conversionWorker();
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
