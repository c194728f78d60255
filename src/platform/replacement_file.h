// Writing a file so that it appears whole or not at all: the data goes to a
// temporary file in the folder of the final path and is renamed over that path
// only when complete. A failed write leaves no partial file and an existing
// file as it was. Where the file system allows it the temporary file has no
// name until it is complete (O_TMPFILE), so a killed process leaves nothing
// behind; elsewhere it is a hidden named file. The first ReplacementFile of a
// process in a folder removes the stale ones that killed runs left there.
// The rename waits for no disk: a killed process leaves the old file or the
// new one, whole; after a power cut so does a file system that writes a
// file's data before a rename over another file (ext4 by default). Durable
// saves wait for the disk, sharing one flush between concurrent commits.
#pragma once

#include <cstdio>
#include <string>

namespace tarvex {

// How a commit meets a file that is at the final path by then.
enum class CommitMode {
  Replace,       // the new file takes the name, whole, in one step
  KeepExisting,  // a file there stays; the commit reports NameTaken
};

enum class CommitResult { Committed, NameTaken, Failed };

struct ReplacementOptions {
  // When set (a folder ending in "/"), the final path lies below it and its
  // folders are entered from it without any link leading out of it
  // (openFolderBeneath): nothing is ever created outside `root`.
  std::string root;
  // The commit waits until the data is on the disk, in one flush shared by
  // every file committing at that moment (see finishDurableSaves).
  bool durable = false;
};

class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile();  // throws the temporary file away unless committed
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Creates the temporary file beside `finalPath`. When `finalPath` is a link
  // to a file, the file it names is the one replaced, as a plain overwrite
  // would do; an existing file's permission bits are kept. False (errno set)
  // when the folder does not exist or cannot be written.
  bool open(const std::string& finalPath, const ReplacementOptions& options = {});

  // The open stream (read and write, binary), or nullptr.
  std::FILE* stream() const { return stream_; }

  // Flushes the stream and gives the temporary file its final name. After
  // NameTaken the file stays open for another name (moveTo) or discard;
  // after Failed (errno set) the temporary file is removed.
  CommitResult commit(CommitMode mode);
  bool commit() { return commit(CommitMode::Replace) == CommitResult::Committed; }

  // The next final name to try after NameTaken, in the same folder.
  void moveTo(const std::string& finalPath);

  // Closes and removes the temporary file.
  void discard();

 private:
  bool openNamed();
  bool openFolder(const std::string& folder, const std::string& root);
  bool flushData();
  bool linkUnnamed(const std::string& name);
  CommitResult commitNamed(CommitMode mode);
  void close();
  std::string finalName_;  // the final path's name, in folderFd_
  std::string tempName_;   // "" while the temporary file has no name
  std::string folder_;     // the final path's folder, for the clean-up
  int folderFd_ = -1;
  bool durable_ = false;
  bool flushed_ = false;
  bool replaces_ = false;  // something had the final name at the open
  std::FILE* stream_ = nullptr;
};

// What the saves of this process asked of the disk so far. For tests.
struct DiskWaits {
  long writeOuts = 0;  // write-outs started without waiting: each durable save's, each replacement's
  long flushes = 0;    // flushes waited for, shared by the durable saves of their moment
};
DiskWaits diskWaits();

// Makes the names of the durable saves committed since their last flush
// durable too: one more flush of each file system they went to, if any.
void finishDurableSaves();

// Clears what killed runs left in `folder` (see removeStaleTemporaryFiles),
// once per folder and process: the first save there does it, and a run that
// skips a file may ask for its folder. With a `root`, a folder reached
// through a link out of it is left alone.
void cleanFolderOnce(const std::string& folder, const std::string& root = {});

// Removes from `folder` the named temporary files of ReplacementFile that were
// last written more than `minimumAgeSeconds` ago and that no process holds
// open for writing. Returns how many were removed.
int removeStaleTemporaryFiles(const std::string& folder, long minimumAgeSeconds);

// True when both paths name the same file: the same text, or the same file
// reached through links or another spelling of the path.
bool isSameFile(const std::string& a, const std::string& b);

}  // namespace tarvex
