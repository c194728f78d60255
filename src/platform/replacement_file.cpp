#include "platform/replacement_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>

#include "platform/paths.h"

namespace tarvex {

namespace {

// clang-format off
constexpr std::string_view kTempPrefix     = ".tarvex-";
constexpr std::string_view kTempSuffix     = ".tmp";
constexpr std::size_t      kTempHexDigits  = 8;
constexpr long             kStaleAfterSeconds = 10 * 60;  // no save of ours takes that long between writes
// clang-format on

// A name that no other writer picks: the process, a counter and the clock.
std::string temporaryName() {
  static std::atomic<unsigned> counter{0};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^
                      (static_cast<unsigned long>(getpid()) << 20) ^ (counter.fetch_add(1) * 2654435761u);
  char text[40];
  std::snprintf(text, sizeof text, ".tarvex-%08lx.tmp", mix & 0xFFFFFFFFul);
  return text;
}

bool isTemporaryName(std::string_view name) {
  if (name.size() != kTempPrefix.size() + kTempHexDigits + kTempSuffix.size()) return false;
  if (!name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix)) return false;
  for (char c : name.substr(kTempPrefix.size(), kTempHexDigits))
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The file a link at `path` points to, so the link itself survives the rename.
std::string resolvedTarget(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string target(real);
  std::free(real);
  return target;
}

// A replaced file keeps its permissions, and its owner where we may set it,
// as it would have when written over in place. Best effort: failures only
// leave the new file with the defaults.
void keepModeAndOwner(int fd, const struct stat& existing) {
  // Permission bits only: set-user-id and the like never pass to new content.
  fchmod(fd, existing.st_mode & 0777);
  if (fchown(fd, existing.st_uid, existing.st_gid) != 0) return;
}

// The first file written into a folder by this process clears what killed
// runs left there; later ones need not look again.
void cleanFolderOnce(const std::string& folder) {
  static std::mutex lock;
  static std::set<std::string> cleaned;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (!cleaned.insert(folder).second) return;
  }
  removeStaleTemporaryFiles(folder, kStaleAfterSeconds);
}

// An unnamed file in `folder`; it can be linked in only through /proc.
int openUnnamed(const std::string& folder) {
  if (access("/proc/self/fd", X_OK) != 0) return -1;
  // 0666 lets the umask decide, as for any newly created file.
  return ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
}

// Gives the unnamed file `fd` the name `path`.
bool linkUnnamed(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

int removeStaleTemporaryFiles(const std::string& folder, long minimumAgeSeconds) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return 0;
  const int dirFd = dirfd(dir);
  const std::time_t now = std::time(nullptr);
  int removed = 0;
  while (const dirent* entry = readdir(dir)) {
    if (!isTemporaryName(entry->d_name)) continue;
    int fd = openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    // A writer holds its lock until the file is renamed or removed.
    bool stale = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime >= minimumAgeSeconds &&
                 flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (stale && unlinkat(dirFd, entry->d_name, 0) == 0) removed += 1;
    ::close(fd);
  }
  closedir(dir);
  return removed;
}

ReplacementFile::~ReplacementFile() { discard(); }

bool ReplacementFile::openNamed(const std::string& folder) {
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tempPath_ = folder + temporaryName();
    fd = ::open(tempPath_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    tempPath_.clear();
    return false;
  }
  // Marks the file as in use for the clean-up of other processes.
  flock(fd, LOCK_EX | LOCK_NB);
  stream_ = fdopen(fd, "w+b");
  if (stream_) return true;
  ::close(fd);
  unlink(tempPath_.c_str());
  tempPath_.clear();
  return false;
}

bool ReplacementFile::open(const std::string& finalPath) {
  discard();
  finalPath_ = resolvedTarget(finalPath);
  folder_ = folderPart(finalPath_);
  // Even an unnamed file is named for a moment before its rename.
  cleanFolderOnce(folder_);
  int fd = openUnnamed(folder_);
  if (fd >= 0) {
    stream_ = fdopen(fd, "w+b");
    if (!stream_) {
      ::close(fd);
      return false;
    }
  } else if (!openNamed(folder_)) {
    return false;
  }
  struct stat existing;
  if (stat(finalPath_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
    keepModeAndOwner(fileno(stream_), existing);
  return true;
}

bool ReplacementFile::commit() {
  if (!stream_) return false;
  bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
  // An unnamed file for a new name is linked in under that name: no moment
  // shows a temporary name. To replace a file it gets a hidden name for the
  // rename, and its data goes to the disk first: the file system flushes it
  // on a rename over a file anyway, and a run killed in that flush would leave
  // the hidden name behind.
  if (written && tempPath_.empty()) {
    if (linkUnnamed(fileno(stream_), finalPath_)) {
      const bool closed = std::fclose(stream_) == 0;
      stream_ = nullptr;
      return closed;
    }
    sync_file_range(fileno(stream_), 0, 0,
                    SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    written = false;
    for (int attempt = 0; attempt < 100 && !written; ++attempt) {
      tempPath_ = folder_ + temporaryName();
      written = linkUnnamed(fileno(stream_), tempPath_);
      if (!written && errno != EEXIST) break;
    }
    if (!written) tempPath_.clear();
  }
  bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (written && closed && std::rename(tempPath_.c_str(), finalPath_.c_str()) == 0) {
    tempPath_.clear();
    return true;
  }
  if (!tempPath_.empty()) unlink(tempPath_.c_str());
  tempPath_.clear();
  return false;
}

void ReplacementFile::discard() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (!tempPath_.empty()) unlink(tempPath_.c_str());
  tempPath_.clear();
}

bool isSameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace tarvex
