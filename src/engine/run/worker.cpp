#include "engine/run/worker.h"

#include <FreeImage.h>

#include <cstdint>
#include <mutex>

#include "platform/date.h"
#include "platform/file_times.h"

namespace tarvex {

namespace {

// Values of "File Timestamp"; CURRENT (0) leaves the time the save gave.
enum FileTimestamp { kTimestampCurrent = 0, kTimestampOriginal = 1, kTimestampCustom = 2 };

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

}  // namespace tarvex
