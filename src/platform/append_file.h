// A log that grows by whole lines: each line goes to the kernel with one
// write at the end of the file (O_APPEND), so a killed process loses only
// the lines it had not written yet, and a reader never sees half a line.
#pragma once

#include <string>
#include <string_view>

namespace tarvex {

class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Opens or creates `path` for appending. "" when it is open, else why not
  // ("cannot be created: Permission denied").
  std::string open(const std::string& path);
  // True when the file was empty or new when it was opened.
  bool wasEmpty() const { return wasEmpty_; }
  // Appends `text` (whole lines) with one write; false when it failed.
  bool append(std::string_view text);

 private:
  int fd_ = -1;
  bool wasEmpty_ = false;
};

}  // namespace tarvex
