// Stopping a long run from the keyboard or by a service manager: the first
// SIGINT or SIGTERM asks the run to stop (no new file starts, the running ones
// finish); a second one ends the process at once, killed by that signal as
// it would have been without us. The saves are atomic, so even then no
// output is left half written.
#pragma once

#include <functional>

namespace tarvex {

class StopSignals {
 public:
  StopSignals() = default;
  // Puts the previous handlers back and ends the watcher.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Catches SIGINT and SIGTERM from now on. `onStop` is called once, after
  // the first of them, on a watcher thread of its own (never inside the
  // signal handler), so it may take locks and wake waiting threads. False
  // when the handlers cannot be set; one StopSignals at a time per process.
  bool install(std::function<void()> onStop);

  // True once a first signal arrived.
  static bool requested();

 private:
  void uninstall();
  bool installed_ = false;
};

// A write past the file size limit (ulimit -f) fails with EFBIG from then
// on instead of ending the process by SIGXFSZ: that one file fails with its
// reason and the others go on. For the whole process, once at start-up.
void ignoreFileSizeSignal();

}  // namespace tarvex
