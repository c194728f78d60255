// The single-instance lock of the window modes, and the folder it lives in
// with the hand-over socket.
#pragma once

#include <string>
#include <string_view>

namespace tarvex {

// The folder of the lock and its socket, ending in "/": $XDG_RUNTIME_DIR when
// it names a folder, else "tarvex-UID" in the temporary folder ($TMPDIR when
// absolute, else /tmp), made 0700 when missing. That shared place is used only
// when the folder is this user's alone: a folder (not a link), owned by this
// user, that nobody else may write to. Otherwise empty, and `problem` says why.
std::string runtimeFolder(std::string* problem = nullptr);

// Path of the lock file for a lock name in runtimeFolder; empty (with
// `problem` set) when there is no such folder.
std::string lockFilePath(std::string_view name, std::string* problem = nullptr);

enum class LockOutcome {
  Taken,          // this process holds it
  HeldElsewhere,  // another process of this user holds it: a copy is open
  Unavailable,    // no lock of this user's own can be had; `problem` says why
};

// Takes an exclusive lock named `name`, held until releaseSingleInstanceLock
// or the end of the process. A lock file that is not this user's regular
// file is never used.
LockOutcome acquireSingleInstanceLock(std::string_view name, std::string* problem = nullptr);
void releaseSingleInstanceLock();

}  // namespace tarvex
