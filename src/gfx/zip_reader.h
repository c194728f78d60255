// Reading zip archives into memory through libarchive, with a cap on what any
// one entry may take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tarvex {

struct ZipRequest {
  std::set<std::string, std::less<>> names;  // entries to read, by exact name
  std::size_t limit = 0;                     // most bytes kept of any one entry
  bool keepPrefix = false;                   // true: keep the first `limit` bytes of a longer
                                             // entry; false: skip an entry larger than `limit`
};

struct ZipContents {
  std::map<std::string, std::int64_t, std::less<>> sizes;              // every entry of size > 0
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> data;  // the entries read
};

// Reads the zip archive at `path` in one pass: records the uncompressed size of
// every entry whose size is greater than 0 and reads the requested entries.
// Returns false when the file is not a readable zip archive or is damaged
// anywhere, including an entry whose data is longer or shorter than its header
// claims; `out` is then incomplete and must not be used.
bool readZip(const std::string& path, const ZipRequest& request, ZipContents& out);

}  // namespace tarvex
