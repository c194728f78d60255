#include "platform/desktop_open.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace tarvex {

namespace {

// The child starts with default signal handling and no blocked signals,
// whatever the desktop toolkit set up for its own threads.
struct SpawnAttributes {
  posix_spawnattr_t attr;
  SpawnAttributes() {
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr); }
};

}  // namespace

bool startDesktopOpener(const std::string& target, DesktopOpener& opener) {
  opener.pid = -1;
  // A leading "-" would be read as an option of xdg-open.
  if (target.empty() || target.front() == '-') return false;
  std::string program = "xdg-open";
  std::string argument = target;
  char* argv[] = {program.data(), argument.data(), nullptr};
  SpawnAttributes spawn;
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, &spawn.attr, argv, environ) != 0) return false;
  opener.pid = pid;
  return true;
}

OpenerState checkDesktopOpener(DesktopOpener& opener) {
  if (opener.pid <= 0) return OpenerState::Succeeded;
  int status = 0;
  const pid_t ended = waitpid(opener.pid, &status, WNOHANG);
  if (ended == 0) return OpenerState::Running;
  opener.pid = -1;
  if (ended < 0) return OpenerState::Succeeded;  // reaped elsewhere: nothing to say
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? OpenerState::Succeeded : OpenerState::Failed;
}

void releaseDesktopOpener(DesktopOpener& opener) {
  if (opener.pid <= 0) return;
  // xdg-open may run a browser in the foreground; reap it without waiting.
  std::thread([pid = opener.pid] { waitpid(pid, nullptr, 0); }).detach();
  opener.pid = -1;
}

bool openWithDesktop(const std::string& target) {
  DesktopOpener opener;
  if (!startDesktopOpener(target, opener)) return false;
  releaseDesktopOpener(opener);
  return true;
}

}  // namespace tarvex
