// Modification times of files, to the nanosecond, so a copied time stamp is
// the same time stamp.
#pragma once

#include <cstdint>
#include <string>

namespace tarvex {

struct FileTime {
  std::int64_t seconds = 0;      // since 1970-01-01 00:00 UTC
  std::int64_t nanoseconds = 0;  // 0..999999999
};

// Reads the last-modified time of `path` (following links). False when the
// file cannot be examined.
bool readModificationTime(const std::string& path, FileTime& time);

// Sets the last-modified time of `path` and leaves its access time alone.
// False when it cannot be set.
bool setModificationTime(const std::string& path, const FileTime& time);

}  // namespace tarvex
