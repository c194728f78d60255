#include "platform/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace tarvex {

namespace {

// Only what a signal handler may touch: lock-free atomics and a pipe.
std::atomic<int> g_signal{0};
std::atomic<bool> g_installed{false};
int g_wakeRead = -1;
int g_wakeWrite = -1;
struct sigaction g_previousInt, g_previousTerm;
std::thread g_watcher;

constexpr char kStopByte = 's';
constexpr char kQuitByte = 'q';  // the watcher ends without calling back

void onSignal(int number) {
  int none = 0;
  if (!g_signal.compare_exchange_strong(none, number)) {
    // The second signal: end as the default action would, at once. The
    // signal is blocked inside its handler and acts when this returns.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigaction(number, &byDefault, nullptr);
    raise(number);
    return;
  }
  const int saved = errno;
  const char byte = kStopByte;
  [[maybe_unused]] ssize_t n = ::write(g_wakeWrite, &byte, 1);
  errno = saved;
}

void watch(std::function<void()> onStop, int fd) {
  char byte = 0;
  for (;;) {
    ssize_t n = ::read(fd, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n == 1 && byte == kStopByte && onStop) onStop();
    return;
  }
}

}  // namespace

bool StopSignals::install(std::function<void()> onStop) {
  bool expected = false;
  if (!g_installed.compare_exchange_strong(expected, true)) return false;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    g_installed = false;
    return false;
  }
  g_wakeRead = fds[0];
  g_wakeWrite = fds[1];
  g_signal = 0;
  g_watcher = std::thread(watch, std::move(onStop), g_wakeRead);
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  // Both signals are blocked while either handler runs, so two at once are
  // still counted first and second.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  action.sa_flags = SA_RESTART;
  installed_ = true;
  if (sigaction(SIGINT, &action, &g_previousInt) != 0 || sigaction(SIGTERM, &action, &g_previousTerm) != 0) {
    uninstall();
    return false;
  }
  return true;
}

StopSignals::~StopSignals() { uninstall(); }

void StopSignals::uninstall() {
  if (!installed_) return;
  installed_ = false;
  sigaction(SIGINT, &g_previousInt, nullptr);
  sigaction(SIGTERM, &g_previousTerm, nullptr);
  const char byte = kQuitByte;
  [[maybe_unused]] ssize_t n = ::write(g_wakeWrite, &byte, 1);
  if (g_watcher.joinable()) g_watcher.join();
  ::close(g_wakeRead);
  ::close(g_wakeWrite);
  g_wakeRead = g_wakeWrite = -1;
  g_installed = false;
}

bool StopSignals::requested() { return g_signal.load() != 0; }


void ignoreFileSizeSignal() { signal(SIGXFSZ, SIG_IGN); }

}  // namespace tarvex
