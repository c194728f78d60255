// The single-instance lock of the window modes.
#pragma once

#include <string>
#include <string_view>

namespace tarvex {

// Path of the lock file for a lock name: in $XDG_RUNTIME_DIR, else /tmp with
// the user id in the name.
std::string lockFilePath(std::string_view name);

// Takes an exclusive lock named `name`, held until releaseSingleInstanceLock or
// the end of the process. Returns false when another process holds it (or it
// cannot be taken).
bool acquireSingleInstanceLock(std::string_view name);
void releaseSingleInstanceLock();

}  // namespace tarvex
