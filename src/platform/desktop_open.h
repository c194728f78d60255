// Hands a file, web address or "mailto:" address to the desktop's opener.
#pragma once

#include <string>

namespace tarvex {

// One start of the opener, followed until it has ended.
struct DesktopOpener {
  int pid = -1;  // -1 once it has been reaped or handed to the background
};

enum class OpenerState {
  Running,    // still busy: it may be showing the target in the foreground
  Succeeded,  // ended with status 0
  Failed,     // ended otherwise: it found nothing to open the target with
};

// Starts `xdg-open target` (found on PATH) through posix_spawnp with an
// argument vector, never through a shell, so the target is one argument
// whatever it holds. The child runs in a session of its own. Returns false
// when it could not be started (no xdg-open) or the target is empty or
// begins with "-" (it would be read as an option).
bool startDesktopOpener(const std::string& target, DesktopOpener& opener);

// Without waiting: whether the opener still runs or how it ended (then it
// is reaped). An opener that was never started or is released counts as
// Succeeded.
OpenerState checkDesktopOpener(DesktopOpener& opener);

// Leaves a running opener to end on its own: a thread reaps it.
void releaseDesktopOpener(DesktopOpener& opener);

// startDesktopOpener, then releaseDesktopOpener: nothing is waited for.
// Returns what startDesktopOpener returned.
bool openWithDesktop(const std::string& target);

}  // namespace tarvex
