#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarvex {

namespace {

// Reads `fd` to its end; false with `reason` on an error or past `maxBytes`.
bool readToEnd(int fd, std::string& text, std::string& reason, std::size_t maxBytes) {
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      reason = std::string("cannot be read: ") + std::strerror(errno);
      return false;
    }
    if (text.size() + static_cast<std::size_t>(n) > maxBytes) {
      reason = "holds more than " + std::to_string(maxBytes) + " bytes";
      return false;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

std::optional<std::string> readWholeFile(const std::string& path, std::string& reason, std::size_t maxBytes) {
  const bool standardInput = path == "-";
  int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    reason = errno == ENOENT ? "does not exist" : std::string("cannot be opened: ") + std::strerror(errno);
    return std::nullopt;
  }
  struct stat st;
  std::string text;
  bool ok = true;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    reason = "is a folder";
    ok = false;
  }
  ok = ok && readToEnd(fd, text, reason, maxBytes);
  if (!standardInput) ::close(fd);
  if (!ok) return std::nullopt;
  return text;
}

}  // namespace tarvex
