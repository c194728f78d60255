// Changes in folder trees as inotify reports them, for a run that keeps
// watching its input folders: files that were written and closed or moved
// in, folders that came or went, and the kernel's word that its queue
// overflowed (the folders must then be listed again).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvex {

enum class FolderChange {
  FileDone,     // a file closed after writing, or moved in: it is whole
  FolderAdded,  // a folder made or moved in: it needs a watch of its own
  FolderGone,   // the watched folder was removed or moved away
  Overflow,     // events were lost: list the trees again
};

struct FolderEvent {
  int folder = -1;    // the number addFolderWatch gave; -1 for Overflow
  FolderChange change = FolderChange::FileDone;
  std::string name;   // the entry's name in that folder ("" for the folder itself)
};

// A new inotify instance, or -1 (with `reason`) when there is none.
int openFolderWatch(std::string& reason);
void closeFolderWatch(int watch);

// Watches the folder itself (not its sub-folders); its number, or -1 with
// `reason`. A folder watched twice keeps its number.
int addFolderWatch(int watch, const std::string& folder, std::string& reason);
void removeFolderWatch(int watch, int folder);

// Waits up to `timeoutMs` (0: not at all) for changes and appends all that are
// there to `events`. False when the watch cannot be read any more.
bool readFolderEvents(int watch, int timeoutMs, std::vector<FolderEvent>& events);

// True while some process holds the file open for writing: a file found by a
// listing is taken only once it is not, as its closing is reported then.
// False as well where the file system cannot tell.
bool isOpenForWriting(const std::string& path);

// The time of the file's last change of content or name (ctime), in
// nanoseconds since 1970; -1 when it cannot be read.
std::int64_t fileChangeTime(const std::string& path);

// Now, in the same measure.
std::int64_t wallClockNow();

}  // namespace tarvex
