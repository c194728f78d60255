#include "platform/console.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

namespace tarvex {

static std::mutex consoleMutex;

static void writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void writeLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  std::lock_guard<std::mutex> guard(consoleMutex);
  writeAll(STDOUT_FILENO, line.data(), line.size());
}

void writeErrorLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  std::lock_guard<std::mutex> guard(consoleMutex);
  writeAll(STDERR_FILENO, line.data(), line.size());
}

void setConsoleTitle(std::string_view title) {
  if (!isatty(STDOUT_FILENO)) return;
  std::string sequence = "\033]0;" + std::string(title) + "\007";
  std::lock_guard<std::mutex> guard(consoleMutex);
  writeAll(STDOUT_FILENO, sequence.data(), sequence.size());
}

void waitForKey() {
  char c = 0;
  termios saved{};
  bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  while (read(STDIN_FILENO, &c, 1) < 0 && errno == EINTR) {
  }
  if (terminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace tarvex
