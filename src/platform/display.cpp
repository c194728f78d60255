#include "platform/display.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace tarvex {

namespace {

constexpr int kConnectTimeoutMs = 2000;
constexpr int kX11BasePort = 6000;

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Connects to a Unix socket; `abstractName` uses Linux's abstract namespace.
bool unixSocketAccepts(const std::string& path, bool abstractName) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t offset = abstractName ? 1 : 0;
  if (path.size() + offset >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() +
                                                  (abstractName ? 0 : 1));
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  close(fd);
  return ok;
}

// Connects to host:port within the time limit.
bool tcpAccepts(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  bool ok = false;
  for (addrinfo* at = found; at && !ok; at = at->ai_next) {
    const int fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, at->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, at->ai_addr, at->ai_addrlen) == 0) {
      ok = true;
    } else if (errno == EINPROGRESS) {
      pollfd waiting{fd, POLLOUT, 0};
      int error = 0;
      socklen_t size = sizeof(error);
      ok = poll(&waiting, 1, kConnectTimeoutMs) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
           error == 0;
    }
    close(fd);
  }
  freeaddrinfo(found);
  return ok;
}

}  // namespace

bool x11DisplayReachable(const std::string& display) {
  const size_t colon = display.rfind(':');
  if (colon == std::string::npos || colon + 1 >= display.size()) return false;
  std::string host = display.substr(0, colon);
  std::string number = display.substr(colon + 1);
  number = number.substr(0, number.find('.'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
  if (host.empty() || host == "unix") {
    const std::string path = "/tmp/.X11-unix/X" + number;
    return unixSocketAccepts(path, true) || unixSocketAccepts(path, false);
  }
  // A host part that is a socket path (as some systems set DISPLAY).
  if (host.starts_with("/")) return unixSocketAccepts(host + ":" + number, false);
  return tcpAccepts(host, kX11BasePort + std::atoi(number.c_str()));
}

bool waylandDisplayReachable(const std::string& display) {
  if (display.empty()) return false;
  if (display.starts_with("/")) return unixSocketAccepts(display, false);
  const std::string runtime = environment("XDG_RUNTIME_DIR");
  return !runtime.empty() && unixSocketAccepts(runtime + "/" + display, false);
}

bool prepareDisplay(std::string& problem) {
  const std::string platform = environment("QT_QPA_PLATFORM");
  const std::string x11 = environment("DISPLAY");
  const std::string wayland = environment("WAYLAND_DISPLAY");
  // An explicit platform: only xcb and wayland need a display server.
  if (platform.starts_with("xcb")) {
    if (x11DisplayReachable(x11)) return true;
    problem = x11.empty() ? "QT_QPA_PLATFORM is xcb but DISPLAY is not set"
                          : "the X11 display " + x11 + " cannot be opened";
    return false;
  }
  if (platform.starts_with("wayland")) {
    if (waylandDisplayReachable(wayland)) return true;
    problem = wayland.empty() ? "QT_QPA_PLATFORM is wayland but WAYLAND_DISPLAY is not set"
                              : "the Wayland display " + wayland + " cannot be opened";
    return false;
  }
  if (!platform.empty()) return true;
  if (x11DisplayReachable(x11)) return true;
  if (waylandDisplayReachable(wayland)) {
    setenv("QT_QPA_PLATFORM", "wayland", 1);
    return true;
  }
  if (x11.empty() && wayland.empty())
    problem = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
  else
    problem = "no display can be opened (DISPLAY=" + x11 + ", WAYLAND_DISPLAY=" + wayland + ")";
  return false;
}

void useOffscreenPlatform() { setenv("QT_QPA_PLATFORM", "offscreen", 1); }

}  // namespace tarvex
