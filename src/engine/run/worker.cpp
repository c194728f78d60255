#include "engine/run/worker.h"

#include <FreeImage.h>

#include <cstdint>
#include <mutex>

#include "platform/date.h"
#include "platform/file_times.h"

namespace tarvex {

// CURRENT leaves the time the save gave.
void stampOutput(const ConversionSettings& s, const FileJob& job) {
  FileTime time;
  if (s.timestamp() == FileTimestamp::Original) {
    if (readModificationTime(job.inputPath, time)) setModificationTime(job.outputPath, time);
  } else if (s.timestamp() == FileTimestamp::Custom) {
    time.seconds = static_cast<std::int64_t>(timeFromDateValue(s.customTimestamp));
    setModificationTime(job.outputPath, time);
  }
}

void initialiseImageLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { FreeImage_Initialise(FALSE); });
}

}  // namespace tarvex
