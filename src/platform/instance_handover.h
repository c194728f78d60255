// A second start of the window hands its files to the window that is open,
// over a local socket beside the single-instance lock. Only this user's
// processes can reach it, and what arrives is taken only as a short list of
// absolute paths: anything else is dropped whole.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex {

inline constexpr std::size_t kMaxHandedPaths = 64;
inline constexpr std::size_t kMaxHandedPathBytes = 4096;  // PATH_MAX, its NUL included

// The socket's path for a lock name: the lock file's, ending in ".socket".
std::string handoverSocketPath(std::string_view lockName);

// The files and folders among a start's words (the parameters that are not
// options or their values), made absolute against the current folder: those
// that do not begin with "-" and name an existing regular file or folder, in
// their order.
std::vector<std::string> fileParameters(const std::vector<std::string>& parameters);

// The open window's side: a listening socket (non-blocking, close-on-exec)
// at handoverSocketPath, readable and writable by its owner only; a socket
// left there by a copy that ended is replaced. -1 when it cannot be made.
int openHandoverListener(std::string_view lockName);

// Closes the listener and removes its socket.
void closeHandoverListener(int listener, std::string_view lockName);

// Accepts one waiting connection and reads what it sends, for at most a
// second. Returns the paths when the peer runs as this user and sent at most
// kMaxHandedPaths absolute paths, each shorter than kMaxHandedPathBytes and
// ended by a NUL; otherwise nothing (also when no connection was waiting).
std::optional<std::vector<std::string>> receiveHandedPaths(int listener);

// The second start's side: sends `paths` (absolute; the first
// kMaxHandedPaths) to the window that listens, waiting briefly for one that
// is still starting. Connects only to a socket of this user held by a
// process of this user. False when no window took them.
bool handPathsToOpenWindow(std::string_view lockName, const std::vector<std::string>& paths);

}  // namespace tarvex
