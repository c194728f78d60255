// Small text files read whole, and files replaced so that they appear whole or
// not at all: what the preferences file and the profile files need.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvex {

// The first `maxBytes` bytes of the file at `path` (all of it when shorter);
// nullopt when it cannot be opened or read, or is not a regular file (a folder,
// a FIFO, a device).
std::optional<std::string> readFileText(const std::string& path, std::size_t maxBytes);

// Writes `bytes` to a temporary file beside `path`, flushes it to the disk and
// renames it over `path`. A link at `path` keeps pointing at the file it names,
// and an existing file keeps its permission bits. Returns false when any step
// fails; the old file is then untouched and no temporary file is left.
bool replaceFileContents(const std::string& path, std::string_view bytes);

}  // namespace tarvex
