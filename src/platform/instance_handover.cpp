#include "platform/instance_handover.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/instance_lock.h"
#include "platform/paths.h"

namespace tarvex {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReceiveLimitMs = 1000;
constexpr int kSendLimitMs = 2000;
// A window that has the lock but is still starting gets this long to listen.
constexpr int kListenerWaitMs = 2000;
constexpr int kListenerRetryMs = 100;
constexpr std::size_t kMaxMessageBytes = kMaxHandedPaths * kMaxHandedPathBytes;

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

// Reads until the peer has finished sending, within the limits.
std::optional<std::string> readMessage(int fd, Clock::time_point deadline) {
  std::string message;
  char buffer[8192];
  for (;;) {
    if (!waitFor(fd, POLLIN, deadline)) return std::nullopt;
    const ssize_t got = recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (got == 0) return message;
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return std::nullopt;
    }
    if (message.size() + static_cast<std::size_t>(got) > kMaxMessageBytes) return std::nullopt;
    message.append(buffer, static_cast<std::size_t>(got));
  }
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

}  // namespace

std::string handoverSocketPath(std::string_view lockName) {
  std::string path = lockFilePath(lockName);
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

int openHandoverListener(std::string_view lockName) {
  const std::string path = handoverSocketPath(lockName);
  // Whoever holds the lock owns the name: a socket still there is stale.
  if (isOwnSocket(path)) unlink(path.c_str());
  SocketAddress address(path);
  if (!address.usable()) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // A socket's mode decides who may connect; the peer check below covers
  // the moment between bind and chmod.
  if (bind(fd, address.get(), address.length) != 0 || chmod(path.c_str(), 0600) != 0 || listen(fd, 8) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void closeHandoverListener(int listener, std::string_view lockName) {
  if (listener < 0) return;
  close(listener);
  const std::string path = handoverSocketPath(lockName);
  if (isOwnSocket(path)) unlink(path.c_str());
}

std::optional<std::vector<std::string>> receiveHandedPaths(int listener) {
  Descriptor connection(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (connection.fd < 0 || !peerIsThisUser(connection.fd)) return std::nullopt;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kReceiveLimitMs);
  const std::optional<std::string> message = readMessage(connection.fd, deadline);
  if (!message) return std::nullopt;
  return parseHandedPaths(*message);
}

bool handPathsToOpenWindow(std::string_view lockName, const std::vector<std::string>& paths) {
  std::string message;
  for (std::size_t i = 0; i < paths.size() && i < kMaxHandedPaths; ++i) {
    if (paths[i].empty() || paths[i].front() != '/' || paths[i].size() >= kMaxHandedPathBytes) continue;
    if (paths[i].find('\0') != std::string::npos) continue;
    message += paths[i];
    message += '\0';
  }
  if (message.empty()) return false;
  const std::string path = handoverSocketPath(lockName);
  const auto waitUntil = Clock::now() + std::chrono::milliseconds(kListenerWaitMs);
  int fd = connectToWindow(path);
  while (fd < 0 && Clock::now() < waitUntil) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kListenerRetryMs));
    fd = connectToWindow(path);
  }
  if (fd < 0) return false;
  Descriptor connection(fd);
  const bool sent = sendAll(fd, message, Clock::now() + std::chrono::milliseconds(kSendLimitMs));
  shutdown(fd, SHUT_WR);
  return sent;
}

}  // namespace tarvex
