#include "platform/web_request.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

namespace tarvex {

namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// A non-blocking connect bounded by the deadline: a host that drops packets
// must not hold the check for the system's two-minute connect timeout.
int connectOne(const addrinfo& address, Clock::time_point deadline) {
  int fd = socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol);
  if (fd < 0) return -1;
  if (connect(fd, address.ai_addr, address.ai_addrlen) == 0) return fd;
  if (errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof error;
    if (poll(&p, 1, remainingMs(deadline)) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
        error == 0)
      return fd;
  }
  close(fd);
  return -1;
}

int connectTo(const std::string& host, int port, Clock::time_point deadline) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0 && remainingMs(deadline) > 0; a = a->ai_next) fd = connectOne(*a, deadline);
  freeaddrinfo(found);
  return fd;
}

bool sendAll(int fd, std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    ssize_t sent = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      data.remove_prefix(static_cast<size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    pollfd p{fd, POLLOUT, 0};
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && poll(&p, 1, remainingMs(deadline)) == 1) continue;
    return false;
  }
  return true;
}

// Reads until the server closes (the request asks for "Connection: close"),
// an error, the deadline or the cap.
void receiveReply(int fd, const WebRequestLimits& limits, Clock::time_point deadline, std::string* reply) {
  std::vector<char> buffer(limits.readSize);
  while (reply->size() < limits.replyCap) {
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, 0);
    if (ready == 0) {
      if (remainingMs(deadline) == 0) return;
      poll(nullptr, 0, std::min(limits.pollMs, remainingMs(deadline)));
      continue;
    }
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    size_t want = std::min(buffer.size(), limits.replyCap - reply->size());
    ssize_t got = recv(fd, buffer.data(), want, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (got <= 0) return;
    reply->append(buffer.data(), static_cast<size_t>(got));
  }
}

}  // namespace

bool exchangeWebRequest(const std::string& host, int port, std::string_view request,
                        const WebRequestLimits& limits, std::string* reply) {
  if (host.empty() || port <= 0 || port > 65535 || limits.readSize == 0) return false;
  const auto limit = std::chrono::milliseconds(limits.timeoutMs);
  int fd = connectTo(host, port, Clock::now() + limit);
  if (fd < 0) return false;
  // The wait for the answer is counted from the request on.
  const Clock::time_point deadline = Clock::now() + limit;
  bool sent = sendAll(fd, request, deadline);
  if (sent) receiveReply(fd, limits, deadline, reply);
  close(fd);
  return sent;
}

}  // namespace tarvex
