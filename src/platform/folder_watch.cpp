#include "platform/folder_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarvex {

namespace {

constexpr std::uint32_t kWatchedChanges =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

// What one raw event means to the run; false for those that mean nothing.
bool folderEventOf(const inotify_event& raw, FolderEvent& event) {
  event.folder = raw.wd;
  event.name = raw.len ? std::string(raw.name) : std::string();
  const bool folder = raw.mask & IN_ISDIR;
  if (raw.mask & IN_Q_OVERFLOW) event.change = FolderChange::Overflow;
  else if (raw.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) event.change = FolderChange::FolderGone;
  else if (folder && (raw.mask & (IN_CREATE | IN_MOVED_TO))) event.change = FolderChange::FolderAdded;
  else if (!folder && (raw.mask & (IN_CLOSE_WRITE | IN_MOVED_TO))) event.change = FolderChange::FileDone;
  else return false;
  return true;
}

}  // namespace

int openFolderWatch(std::string& reason) {
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch < 0) reason = std::string("inotify cannot be used: ") + std::strerror(errno);
  return watch;
}

void closeFolderWatch(int watch) {
  if (watch >= 0) ::close(watch);
}

int addFolderWatch(int watch, const std::string& folder, std::string& reason) {
  const int number = inotify_add_watch(watch, folder.c_str(), kWatchedChanges);
  if (number < 0) {
    reason = std::strerror(errno);
    if (errno == ENOSPC) reason += " (raise fs.inotify.max_user_watches)";
  }
  return number;
}

void removeFolderWatch(int watch, int folder) { inotify_rm_watch(watch, folder); }

bool readFolderEvents(int watch, int timeoutMs, std::vector<FolderEvent>& events) {
  pollfd ready{watch, POLLIN, 0};
  const int waited = ::poll(&ready, 1, timeoutMs);
  if (waited < 0) return errno == EINTR;
  if (waited == 0) return true;
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(watch, buffer, sizeof buffer);
    if (got < 0) return errno == EAGAIN || errno == EINTR;
    if (got == 0) return false;
    for (ssize_t at = 0; at < got;) {
      const auto* raw = reinterpret_cast<const inotify_event*>(buffer + at);
      FolderEvent event;
      if (folderEventOf(*raw, event)) events.push_back(std::move(event));
      at += static_cast<ssize_t>(sizeof(inotify_event) + raw->len);
    }
  }
}

bool isOpenForWriting(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;
  // A read lease is refused while a writer holds the file open. Should a
  // writer open it in the moment the lease stands, its break is signalled
  // with SIGURG, which is ignored unless caught, not SIGIO, which would end us.
  ::fcntl(fd, F_SETSIG, SIGURG);
  const bool writing = ::fcntl(fd, F_SETLEASE, F_RDLCK) != 0 && errno == EAGAIN;
  if (!writing) ::fcntl(fd, F_SETLEASE, F_UNLCK);
  ::close(fd);
  return writing;
}

std::int64_t fileChangeTime(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return -1;
  return std::int64_t{status.st_ctim.tv_sec} * 1000000000 + status.st_ctim.tv_nsec;
}

std::int64_t wallClockNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

}  // namespace tarvex
