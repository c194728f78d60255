#include "platform/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/paths.h"
#include "platform/replacement_file.h"

namespace tarvex {

namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads until `text` holds `maxBytes` or the file ends; false on a read error.
bool readUpTo(int fd, std::string& text, std::size_t maxBytes) {
  char buffer[65536];
  while (text.size() < maxBytes) {
    std::size_t want = std::min(sizeof buffer, maxBytes - text.size());
    ssize_t got = ::read(fd, buffer, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

// Makes the rename itself durable; a failure here does not undo the save.
void syncFolder(const std::string& folder) {
  Descriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace

std::optional<std::string> readFileText(const std::string& path, std::size_t maxBytes) {
  if (path.empty()) return std::nullopt;
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  std::string text;
  if (!readUpTo(fd.get(), text, maxBytes)) return std::nullopt;
  return text;
}

bool replaceFileContents(const std::string& path, std::string_view bytes) {
  if (path.empty()) return false;
  ReplacementFile file;
  if (!file.open(path)) return false;
  std::FILE* stream = file.stream();
  // Without the fsync a crash soon after the rename could leave an empty file
  // under the old name on some file systems.
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() &&
                 std::fflush(stream) == 0 && ::fsync(fileno(stream)) == 0;
  if (!written) {
    file.discard();
    return false;
  }
  if (!file.commit()) return false;
  syncFolder(folderPart(path));
  return true;
}

}  // namespace tarvex
