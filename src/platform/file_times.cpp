#include "platform/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace tarvex {

bool readModificationTime(const std::string& path, FileTime& time) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  time.seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  time.nanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  return true;
}

bool setModificationTime(const std::string& path, const FileTime& time) {
  if (time.nanoseconds < 0 || time.nanoseconds > 999999999) return false;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(time.seconds);
  times[1].tv_nsec = static_cast<long>(time.nanoseconds);
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

}  // namespace tarvex
