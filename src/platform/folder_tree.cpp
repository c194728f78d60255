#include "platform/folder_tree.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/paths.h"

namespace tarvex {

namespace {

struct PendingFolder {
  std::string path;      // ends in "/"
  std::string relative;  // "" or ends in "/"
};

// What an entry of a folder is, a link to a file counting as a file. Only the
// link itself is looked at for folders, so a link to a folder is not one.
enum class EntryKind { File, Folder, Other };

EntryKind kindOf(int folderFd, const dirent& entry, long long& size) {
  struct stat st;
  size = 0;
  if (fstatat(folderFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Other;
  if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
  if (S_ISLNK(st.st_mode) && fstatat(folderFd, entry.d_name, &st, 0) != 0) return EntryKind::Other;
  if (!S_ISREG(st.st_mode)) return EntryKind::Other;
  size = st.st_size;
  return EntryKind::File;
}

// Opens a folder of the tree; O_NOFOLLOW keeps a folder that was swapped for
// a link after it was listed from being entered.
DIR* openTreeFolder(const std::string& path, bool isTop) {
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (isTop ? 0 : O_NOFOLLOW);
  int fd = ::open(path.c_str(), flags);
  if (fd < 0) return nullptr;
  DIR* dir = fdopendir(fd);
  if (!dir) ::close(fd);
  return dir;
}

// Lists one folder: its files into `listing`, its sub-folders onto `pending`.
void listOneFolder(DIR* dir, const PendingFolder& folder, TreeListing& listing, std::vector<PendingFolder>& pending) {
  const int fd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.starts_with(".")) continue;  // ".", ".." and hidden entries
    long long size = 0;
    switch (kindOf(fd, *entry, size)) {
      case EntryKind::File: listing.files.push_back({folder.path + name, folder.relative, size}); break;
      case EntryKind::Folder: pending.push_back({folder.path + name + "/", folder.relative + name + "/"}); break;
      case EntryKind::Other: break;
    }
  }
}

}  // namespace

TreeListing listFolderTree(const std::string& folder) {
  TreeListing listing;
  // A list of folders still to open instead of recursion: a deep tree
  // neither grows the stack nor holds a descriptor per level.
  std::vector<PendingFolder> pending{{withTrailingSlash(folder.empty() ? "." : folder), ""}};
  bool isTop = true;
  while (!pending.empty()) {
    PendingFolder next = std::move(pending.back());
    pending.pop_back();
    DIR* dir = openTreeFolder(next.path, isTop);
    isTop = false;
    if (!dir) {
      listing.unreadable.push_back(next.path);
      continue;
    }
    listing.folders.push_back(next.relative);
    listOneFolder(dir, next, listing, pending);
    closedir(dir);
  }
  return listing;
}

FolderWalk::FolderWalk(const std::string& folder) {
  enter(withTrailingSlash(folder.empty() ? "." : folder), "", true);
}

void FolderWalk::enter(std::string path, std::string relative, bool isTop) {
  DIR* dir = openTreeFolder(path, isTop);
  if (!dir) {
    unreadable_.push_back(std::move(path));
    return;
  }
  Level level{std::move(path), std::move(relative), {}, {}, 0};
  std::vector<std::pair<std::string, long long>> entries;
  const int fd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.starts_with(".")) continue;  // ".", ".." and hidden entries
    long long size = 0;
    const EntryKind kind = kindOf(fd, *entry, size);
    if (kind == EntryKind::Folder) name += "/";
    if (kind != EntryKind::Other) entries.emplace_back(std::move(name), size);
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end());
  level.keys.reserve(entries.size());
  level.sizes.reserve(entries.size());
  for (auto& [key, size] : entries) {
    level.keys.push_back(std::move(key));
    level.sizes.push_back(size);
  }
  levels_.push_back(std::move(level));
}

bool FolderWalk::next(TreeFile& file) {
  while (!levels_.empty()) {
    Level& level = levels_.back();
    if (level.at == level.keys.size()) {
      levels_.pop_back();
      continue;
    }
    const std::size_t at = level.at++;
    std::string& key = level.keys[at];
    if (key.ends_with("/")) {
      // Taken, not copied: the key is passed over for good.
      std::string name = std::move(key);
      enter(level.path + name, level.relative + name, false);
      continue;
    }
    file.path = level.path + key;
    file.relativeFolder = level.relative;
    file.size = level.sizes[at];
    std::string().swap(key);
    return true;
  }
  return false;
}

bool createMissingFolders(const std::string& folder) {
  if (folder.empty() || isFolder(folder)) return !folder.empty();
  for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
    const std::string step = folder.substr(0, slash);
    if (mkdir(step.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return isFolder(folder);
}

}  // namespace tarvex
