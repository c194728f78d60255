// Runs a piece of a test in a child process, for what must not touch the test
// process itself: a lower file-size limit, a kill in the middle of a write, a
// user without the right to write a folder.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

namespace tarvex::test {

struct ChildLimits {
  long fileSizeLimit = -1;      // bytes any write may reach; -1 leaves it
  bool ignoreFileSizeSignal = false;
  bool unprivileged = false;    // run as "nobody" when the test runs as root
};

// The child's wait status; work() returns the child's exit status.
inline int runInChild(const ChildLimits& limits, const std::function<int()>& work) {
  pid_t child = fork();
  if (child == 0) {
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (limits.ignoreFileSizeSignal) std::signal(SIGXFSZ, SIG_IGN);
    if (limits.fileSizeLimit >= 0) {
      rlimit size{static_cast<rlim_t>(limits.fileSizeLimit), static_cast<rlim_t>(limits.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &size);
    }
    if (limits.unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    _exit(work());
  }
  int status = -1;
  if (child > 0) waitpid(child, &status, 0);
  return status;
}

}  // namespace tarvex::test
