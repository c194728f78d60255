// A second start of the window hands its files to the window that is open,
// over a local socket beside the single-instance lock. Only this user's
// processes can reach it, and what arrives is taken only as a short list of
// absolute paths: anything else is dropped whole. The window answers a list
// it took with one byte, so the second start knows whether it arrived.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex {

inline constexpr std::size_t kMaxHandedPaths = 64;
inline constexpr std::size_t kMaxHandedPathBytes = 4096;  // PATH_MAX, its NUL included

// The socket's path for a lock name: the lock file's, ending in ".socket";
// empty when there is no runtime folder of this user's (see instance_lock.h).
std::string handoverSocketPath(std::string_view lockName);

// The files and folders among a start's words (the parameters that are not
// options or their values), made absolute against the current folder: those
// that do not begin with "-" and name an existing regular file or folder, in
// their order.
std::vector<std::string> fileParameters(const std::vector<std::string>& parameters);

// The open window's side: a listening socket at handoverSocketPath (readable
// and writable by its owner only; one left by a copy that ended is replaced)
// and the connections it has taken, each read as its data comes, never
// waited for. Everything is watched through one descriptor, readable when
// there is something for take() to do (a connection waiting, data, a
// connection whose time is up), so an event loop needs one notifier.
class HandoverInbox {
 public:
  explicit HandoverInbox(std::string_view lockName);
  ~HandoverInbox();  // closes every connection and removes the socket
  HandoverInbox(const HandoverInbox&) = delete;
  HandoverInbox& operator=(const HandoverInbox&) = delete;

  bool listening() const { return listener_ >= 0; }
  int descriptor() const { return events_; }  // -1 when not listening

  // Does what is ready without waiting: accepts the connections that wait
  // (from this user only), reads what they sent, and closes those that
  // finished, sent something else than a list of paths or ran out of time.
  // Returns the lists that arrived whole, oldest first; each was answered.
  std::vector<std::vector<std::string>> take();

 private:
  using Clock = std::chrono::steady_clock;
  struct Connection {
    int fd;
    Clock::time_point deadline;
    std::string message;
  };

  // Accepts what waits, reading each at once; lists that arrived whole go
  // to `lists`.
  void acceptWaiting(std::vector<std::vector<std::string>>& lists);
  // True when the connection is done with (its list, if whole, in `lists`).
  bool readConnection(Connection& connection, std::vector<std::vector<std::string>>& lists);
  void closeConnection(const Connection& connection);
  void armTimer();

  std::string lockName_;
  int listener_ = -1;
  int events_ = -1;  // an epoll set of the listener, the connections and the timer
  int timer_ = -1;   // due at the earliest connection's deadline
  std::deque<Connection> connections_;  // in the order accepted, so by deadline
};

// The second start's side: sends `paths` (absolute; the first
// kMaxHandedPaths) to the window that listens, waiting briefly for one that
// is still starting, and waits for its answer. Connects only to a socket of
// this user held by a process of this user. True when the window took them.
bool handPathsToOpenWindow(std::string_view lockName, const std::vector<std::string>& paths);

}  // namespace tarvex
