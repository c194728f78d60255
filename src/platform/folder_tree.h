// Every file below a folder, for runs that take a whole tree: the folder is
// walked without following links to folders, so a tree that links back into
// itself is listed once and the walk always ends.
#pragma once

#include <string>
#include <vector>

namespace tarvex {

struct TreeFile {
  std::string path;            // the folder given + relativeFolder + the file's name
  std::string relativeFolder;  // its folder below the folder given: "" or ending in "/"
  long long size = 0;          // bytes, as the listing found them (a link's: its file's)
};

struct TreeListing {
  std::vector<TreeFile> files;             // in no particular order
  std::vector<std::string> unreadable;     // folders of the tree that could not be opened
  std::vector<std::string> folders;        // the folders opened, as relativeFolder gives them ("" first)
};

// Lists the regular files in `folder` and all its sub-folders. Entries whose
// names begin with "." are skipped, hidden folders with all they hold; a link
// to a regular file is listed under its own name, a link to a folder (or to
// nothing) is not followed. `folder` itself may be a link. The paths start
// with `folder` as given, with a "/" after it when it has none.
TreeListing listFolderTree(const std::string& folder);

// The same files one at a time in the order of their full paths, for a tree
// too large to hold: depth first, each folder's entries sorted with a folder
// named as its name and "/", which is the order of the paths the folder's
// files have. Only the folders on the way down are held, each one's names.
class FolderWalk {
 public:
  explicit FolderWalk(const std::string& folder);
  // The next file; false once the tree is done.
  bool next(TreeFile& file);
  // The folders of the tree met so far that could not be opened.
  const std::vector<std::string>& unreadable() const { return unreadable_; }

 private:
  struct Level {
    std::string path;      // ends in "/"
    std::string relative;  // "" or ends in "/"
    std::vector<std::string> keys;  // sorted; a folder's key ends in "/"
    std::vector<long long> sizes;   // a file's size by its key's place, once sorted
    std::size_t at = 0;
  };
  void enter(std::string path, std::string relative, bool isTop);
  std::vector<Level> levels_;
  std::vector<std::string> unreadable_;
};

// Makes the folders of `folder` (ending in "/") that do not exist yet, from
// the first missing one down, with the permissions the umask leaves. True
// when `folder` is a folder afterwards, also when another process made it
// at the same moment.
bool createMissingFolders(const std::string& folder);

}  // namespace tarvex
