// Writing a file so that it appears whole or not at all: the data goes to a
// temporary file in the folder of the final path and is renamed over that path
// only when complete. A failed write leaves no partial file and an existing
// file as it was. Where the file system allows it the temporary file has no
// name until it is complete (O_TMPFILE), so a killed process leaves nothing
// behind; elsewhere it is a hidden named file. The first ReplacementFile of a
// process in a folder removes the stale ones that killed runs left there.
#pragma once

#include <cstdio>
#include <string>

namespace tarvex {

class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile();  // throws the temporary file away unless committed
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Creates the temporary file beside `finalPath`. When `finalPath` is a link
  // to a file, the file it names is the one replaced, as a plain overwrite
  // would do; an existing file's permission bits are kept. False when the
  // folder does not exist or cannot be written.
  bool open(const std::string& finalPath);

  // The open stream (read and write, binary), or nullptr.
  std::FILE* stream() const { return stream_; }

  // Flushes and closes the stream and renames the temporary file into place.
  // False when any of that fails; the temporary file is then removed.
  bool commit();

  // Closes and removes the temporary file.
  void discard();

 private:
  bool openNamed(const std::string& folder);
  std::string finalPath_;
  std::string tempPath_;  // "" while the temporary file has no name
  std::string folder_;
  std::FILE* stream_ = nullptr;
};

// Removes from `folder` the named temporary files of ReplacementFile that were
// last written more than `minimumAgeSeconds` ago and that no process holds
// open for writing. Returns how many were removed.
int removeStaleTemporaryFiles(const std::string& folder, long minimumAgeSeconds);

// True when both paths name the same file: the same text, or the same file
// reached through links or another spelling of the path.
bool isSameFile(const std::string& a, const std::string& b);

}  // namespace tarvex
