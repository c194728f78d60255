// Hands a file, web address or "mailto:" address to the desktop's opener.
#pragma once

#include <string>

namespace tarvex {

// Starts `xdg-open target` (found on PATH) through posix_spawnp with an
// argument vector, never through a shell, so the target is one argument
// whatever it holds. The child runs in a session of its own and is reaped in
// the background; the call does not wait for it. Returns false when it could
// not be started or the target is empty or begins with "-" (the callers
// ignore it, as the desktop's "open" does).
bool openWithDesktop(const std::string& target);

}  // namespace tarvex
