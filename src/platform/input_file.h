// An input file opened once for reading: the checks on its headers and the
// decode both read through the same descriptor, so nothing can swap the file
// between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvex {

class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens `path` read-only and without blocking, so a FIFO or a device named
  // like a bitmap never stalls the run, then keeps it only when it is a
  // regular file. Returns false when it cannot be opened or is not one.
  bool open(const std::string& path);

  bool isOpen() const { return fd_ >= 0; }

  // Size in bytes as it was when the file was opened.
  std::int64_t size() const { return size_; }

  // Reads up to `length` bytes at `offset` into `buffer`. Returns the number
  // of bytes read, fewer at the end of the file, or -1 on an error.
  std::int64_t readAt(std::int64_t offset, void* buffer, std::size_t length) const;

 private:
  int fd_ = -1;
  std::int64_t size_ = 0;
};

}  // namespace tarvex
