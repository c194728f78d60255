#include "platform/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "platform/paths.h"

namespace tarvex {

namespace {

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

}  // namespace

ReplacementFile::~ReplacementFile() { discard(); }

bool ReplacementFile::open(const std::string& finalPath) {
  discard();
  finalPath_ = resolvedTarget(finalPath);
  std::string folder = folderPart(finalPath_);
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tempPath_ = folder + temporaryName();
    // 0666 lets the umask decide, as for any newly created file.
    fd = ::open(tempPath_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    tempPath_.clear();
    return false;
  }
  struct stat existing;
  if (stat(finalPath_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
    keepModeAndOwner(fd, existing);
  stream_ = fdopen(fd, "w+b");
  if (!stream_) {
    ::close(fd);
    unlink(tempPath_.c_str());
    tempPath_.clear();
    return false;
  }
  return true;
}

bool ReplacementFile::commit() {
  if (!stream_) return false;
  bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
  bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (written && closed && std::rename(tempPath_.c_str(), finalPath_.c_str()) == 0) {
    tempPath_.clear();
    return true;
  }
  unlink(tempPath_.c_str());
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
