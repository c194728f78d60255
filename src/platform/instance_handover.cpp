#include "platform/instance_handover.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/instance_lock.h"
#include "platform/paths.h"

namespace tarvex {

namespace {

using Clock = std::chrono::steady_clock;

// A connection has this long to send its list: the second start sends it
// whole at once, so only a stuck or hostile client ever reaches it.
constexpr int kConnectionLimitMs = 1000;
// Connections held at once; the oldest is dropped for a newer one, so silent
// clients never keep a real second start out.
constexpr std::size_t kMaxConnections = 16;
constexpr int kBacklog = 64;
constexpr int kMaxAcceptsAtOnce = 64;
constexpr int kSendLimitMs = 2000;
// The window answers from its event loop, which a long task may hold up.
constexpr int kAnswerLimitMs = 3000;
// A window that has the lock but is still starting gets this long to listen.
constexpr int kListenerWaitMs = 5000;
constexpr int kListenerRetryMs = 100;
constexpr std::size_t kMaxMessageBytes = kMaxHandedPaths * kMaxHandedPathBytes;
constexpr char kTaken = '\x06';  // the window's answer to a list it took

// A socket address for `path`. A path too long for sun_path goes through the
// folder opened on its own descriptor (/proc/self/fd/N/name), which
// `folder` keeps open until the address has been used.
struct SocketAddress {
  sockaddr_un address{};
  socklen_t length = 0;
  int folder = -1;

  explicit SocketAddress(const std::string& path) {
    address.sun_family = AF_UNIX;
    std::string name = path;
    if (name.size() >= sizeof(address.sun_path)) {
      folder = open(folderPart(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (folder < 0) return;
      name = "/proc/self/fd/" + std::to_string(folder) + "/" + fileNamePart(path);
      if (name.size() >= sizeof(address.sun_path)) return;
    }
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1);
  }
  ~SocketAddress() {
    if (folder >= 0) close(folder);
  }
  SocketAddress(const SocketAddress&) = delete;
  SocketAddress& operator=(const SocketAddress&) = delete;

  bool usable() const { return length > 0; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }
};

// Closes a descriptor when it goes out of scope.
struct Descriptor {
  int fd;
  explicit Descriptor(int value) : fd(value) {}
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

bool peerIsThisUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

// A socket of this user at `path` (never a file or link planted there).
bool isOwnSocket(const std::string& path) {
  struct stat entry {};
  return lstat(path.c_str(), &entry) == 0 && S_ISSOCK(entry.st_mode) && entry.st_uid == getuid();
}

int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until `fd` is ready for `events` or the deadline has passed.
bool waitFor(int fd, short events, Clock::time_point deadline) {
  pollfd waiting{fd, events, 0};
  for (;;) {
    const int ready = poll(&waiting, 1, remainingMs(deadline));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

// The list of NUL-ended absolute paths in `message`, or nothing when it is
// anything else.
std::optional<std::vector<std::string>> parseHandedPaths(std::string_view message) {
  if (message.empty() || message.back() != '\0') return std::nullopt;
  std::vector<std::string> paths;
  std::size_t start = 0;
  while (start < message.size()) {
    const std::size_t end = message.find('\0', start);
    const std::string_view path = message.substr(start, end - start);
    if (path.empty() || path.front() != '/' || path.size() >= kMaxHandedPathBytes) return std::nullopt;
    if (paths.size() == kMaxHandedPaths) return std::nullopt;
    paths.emplace_back(path);
    start = end + 1;
  }
  return paths;
}

bool sendAll(int fd, std::string_view message, Clock::time_point deadline) {
  while (!message.empty()) {
    if (!waitFor(fd, POLLOUT, deadline)) return false;
    const ssize_t sent = send(fd, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    message.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// A connection to the window's socket, or -1.
int connectToWindow(const std::string& path) {
  if (!isOwnSocket(path)) return -1;
  SocketAddress address(path);
  if (!address.usable()) return -1;
  // Non-blocking: a full backlog is a retry, never a wait without end.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (connect(fd, address.get(), address.length) != 0 || !peerIsThisUser(fd)) {
    close(fd);
    return -1;
  }
  return fd;
}

// A listening socket at `path` (non-blocking, close-on-exec), readable and
// writable by its owner only, or -1.
int listenAt(const std::string& path) {
  // Whoever holds the lock owns the name: a socket still there is stale.
  if (isOwnSocket(path)) unlink(path.c_str());
  SocketAddress address(path);
  if (!address.usable()) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // A socket's mode decides who may connect; the peer check on accepting
  // covers the moment between bind and chmod.
  if (bind(fd, address.get(), address.length) != 0 || chmod(path.c_str(), 0600) != 0 || listen(fd, kBacklog) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool watch(int events, int fd) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  return epoll_ctl(events, EPOLL_CTL_ADD, fd, &event) == 0;
}

// The NUL-ended list the window is sent, or "" when no path can go.
std::string handoverMessage(const std::vector<std::string>& paths) {
  std::string message;
  for (std::size_t i = 0; i < paths.size() && i < kMaxHandedPaths; ++i) {
    if (paths[i].empty() || paths[i].front() != '/' || paths[i].size() >= kMaxHandedPathBytes) continue;
    if (paths[i].find('\0') != std::string::npos) continue;
    message += paths[i];
    message += '\0';
  }
  return message;
}

// True when the window answered that it took the list.
bool windowTookIt(int fd) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kAnswerLimitMs);
  for (;;) {
    if (!waitFor(fd, POLLIN, deadline)) return false;
    char answer = 0;
    const ssize_t got = recv(fd, &answer, 1, MSG_DONTWAIT);
    if (got == 1) return answer == kTaken;
    if (got == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) return false;
  }
}

}  // namespace

std::string handoverSocketPath(std::string_view lockName) {
  std::string path = lockFilePath(lockName);
  if (path.empty()) return {};
  constexpr std::string_view kLockEnding = ".lock";
  if (path.ends_with(kLockEnding)) path.resize(path.size() - kLockEnding.size());
  return path + ".socket";
}

std::vector<std::string> fileParameters(const std::vector<std::string>& parameters) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  for (const std::string& parameter : parameters) {
    if (parameter.empty() || parameter.front() == '-') continue;
    if (!isRegularFile(parameter) && !isFolder(parameter)) continue;
    const fs::path path = parameter.front() == '/' ? fs::path(parameter) : fs::path(currentFolder()) / parameter;
    files.push_back(path.lexically_normal().string());
  }
  return files;
}

HandoverInbox::HandoverInbox(std::string_view lockName) : lockName_(lockName) {
  const std::string path = handoverSocketPath(lockName);
  if (path.empty()) return;
  events_ = epoll_create1(EPOLL_CLOEXEC);
  timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  listener_ = listenAt(path);
  if (events_ >= 0 && timer_ >= 0 && listener_ >= 0 && watch(events_, listener_) && watch(events_, timer_)) return;
  for (int fd : {events_, timer_, listener_})
    if (fd >= 0) close(fd);
  if (listener_ >= 0 && isOwnSocket(path)) unlink(path.c_str());
  events_ = timer_ = listener_ = -1;
}

HandoverInbox::~HandoverInbox() {
  if (!listening()) return;
  for (const Connection& connection : connections_) close(connection.fd);
  close(listener_);
  close(timer_);
  close(events_);
  const std::string path = handoverSocketPath(lockName_);
  if (!path.empty() && isOwnSocket(path)) unlink(path.c_str());
}

std::vector<std::vector<std::string>> HandoverInbox::take() {
  std::vector<std::vector<std::string>> lists;
  if (!listening()) return lists;
  // Only to refresh the set's readiness: every source is served below.
  epoll_event ready[16];
  while (epoll_wait(events_, ready, 16, 0) < 0 && errno == EINTR) {
  }
  std::uint64_t expirations = 0;
  (void)!read(timer_, &expirations, sizeof(expirations));
  const auto now = Clock::now();
  std::erase_if(connections_, [&](Connection& connection) {
    const bool done = readConnection(connection, lists) || connection.deadline <= now;
    if (done) closeConnection(connection);
    return done;
  });
  acceptWaiting(lists);
  armTimer();
  return lists;
}

void HandoverInbox::acceptWaiting(std::vector<std::vector<std::string>>& lists) {
  for (int i = 0; i < kMaxAcceptsAtOnce; ++i) {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    if (!peerIsThisUser(fd) || !watch(events_, fd)) {
      close(fd);
      continue;
    }
    // A second start sends at once: most lists are whole before they wait.
    Connection connection{fd, Clock::now() + std::chrono::milliseconds(kConnectionLimitMs), {}};
    if (readConnection(connection, lists)) {
      closeConnection(connection);
      continue;
    }
    if (connections_.size() == kMaxConnections) {
      closeConnection(connections_.front());
      connections_.pop_front();
    }
    connections_.push_back(std::move(connection));
  }
}

bool HandoverInbox::readConnection(Connection& connection, std::vector<std::vector<std::string>>& lists) {
  char buffer[8192];
  for (;;) {
    const ssize_t got = recv(connection.fd, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (got < 0) return errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK;
    if (got == 0) break;
    if (connection.message.size() + static_cast<std::size_t>(got) > kMaxMessageBytes) return true;
    connection.message.append(buffer, static_cast<std::size_t>(got));
  }
  // The peer has finished sending: a list is answered and taken.
  std::optional<std::vector<std::string>> paths = parseHandedPaths(connection.message);
  if (paths && send(connection.fd, &kTaken, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) lists.push_back(std::move(*paths));
  return true;
}

void HandoverInbox::closeConnection(const Connection& connection) {
  epoll_ctl(events_, EPOLL_CTL_DEL, connection.fd, nullptr);
  close(connection.fd);
}

void HandoverInbox::armTimer() {
  itimerspec due{};
  if (!connections_.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(connections_.front().deadline - Clock::now());
    const long long ns = std::max<long long>(left.count(), 1);
    due.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
    due.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
  }
  timerfd_settime(timer_, 0, &due, nullptr);
}

bool handPathsToOpenWindow(std::string_view lockName, const std::vector<std::string>& paths) {
  const std::string message = handoverMessage(paths);
  const std::string path = handoverSocketPath(lockName);
  if (message.empty() || path.empty()) return false;
  const auto waitUntil = Clock::now() + std::chrono::milliseconds(kListenerWaitMs);
  int fd = connectToWindow(path);
  while (fd < 0 && Clock::now() < waitUntil) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kListenerRetryMs));
    fd = connectToWindow(path);
  }
  if (fd < 0) return false;
  Descriptor connection(fd);
  if (!sendAll(fd, message, Clock::now() + std::chrono::milliseconds(kSendLimitMs))) return false;
  shutdown(fd, SHUT_WR);
  return windowTookIt(fd);
}

}  // namespace tarvex
