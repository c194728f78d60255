#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/paths.h"

namespace tarvex {

static int lockFd = -1;

std::string lockFilePath(std::string_view name) {
  std::string file(name);
  for (char& c : file)
    if (c == '/' || c == ' ') c = '_';
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/' && isFolder(runtime)) return withTrailingSlash(runtime) + file + ".lock";
  return "/tmp/" + file + "-" + std::to_string(getuid()) + ".lock";
}

bool acquireSingleInstanceLock(std::string_view name) {
  if (lockFd >= 0) return true;
  // O_NOFOLLOW: the /tmp fallback is shared, so never follow a planted link.
  int fd = open(lockFilePath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  lockFd = fd;
  return true;
}

void releaseSingleInstanceLock() {
  if (lockFd < 0) return;
  flock(lockFd, LOCK_UN);
  close(lockFd);
  lockFd = -1;
}

}  // namespace tarvex
