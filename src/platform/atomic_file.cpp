#include "platform/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/input_file.h"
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

// Makes the rename itself durable; a failure here does not undo the save.
void syncFolder(const std::string& folder) {
  Descriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace

std::optional<std::string> readFileText(const std::string& path, std::size_t maxBytes) {
  // Through InputFile: a FIFO or a device given as a profile never blocks the run.
  InputFile file;
  if (path.empty() || !file.open(path)) return std::nullopt;
  std::string text(static_cast<std::size_t>(std::min<std::int64_t>(file.size(), static_cast<std::int64_t>(maxBytes))), '\0');
  std::int64_t got = file.readAt(0, text.data(), text.size());
  if (got < 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(got));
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
