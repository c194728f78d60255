#include "engine/worker.h"

#include <FreeImage.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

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

void initialiseImageLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { FreeImage_Initialise(FALSE); });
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
