#include "platform/replacement_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <set>

#include "platform/descriptors.h"
#include "platform/paths.h"

namespace tarvex {

namespace {

// clang-format off
constexpr std::string_view kTempPrefix     = ".tarvex-";
constexpr std::string_view kTempSuffix     = ".tmp";
constexpr std::size_t      kTempHexDigits  = 8;
constexpr long             kStaleAfterSeconds = 10 * 60;  // no save of ours takes that long between writes
// clang-format on

// A name that no other writer picks: the process, a counter and the clock.
std::string temporaryName() {
  static std::atomic<unsigned> counter{0};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  unsigned long mix = static_cast<unsigned long>(now.tv_nsec) ^
                      (static_cast<unsigned long>(getpid()) << 20) ^ (counter.fetch_add(1) * 2654435761u);
  char hex[kTempHexDigits + 1];
  std::snprintf(hex, sizeof hex, "%08lx", mix & 0xFFFFFFFFul);
  return std::string(kTempPrefix) + hex + std::string(kTempSuffix);
}

bool isTemporaryName(std::string_view name) {
  if (name.size() != kTempPrefix.size() + kTempHexDigits + kTempSuffix.size()) return false;
  if (!name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix)) return false;
  for (char c : name.substr(kTempPrefix.size(), kTempHexDigits))
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The file a link at `path` points to, so the link itself survives the rename.
std::string resolvedTarget(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string target(real);
  std::free(real);
  return target;
}

// A replaced file keeps its permissions, and its owner where we may set it,
// as it would have when written over in place; only what differs is changed,
// so a rerun over its own outputs changes nothing. Best effort: failures
// only leave the new file with the defaults.
void keepModeAndOwner(int fd, const struct stat& existing) {
  struct stat fresh;
  if (fstat(fd, &fresh) != 0) return;
  // Permission bits only: set-user-id and the like never pass to new content.
  if ((fresh.st_mode & 07777) != (existing.st_mode & 0777)) fchmod(fd, existing.st_mode & 0777);
  if (fresh.st_uid == existing.st_uid && fresh.st_gid == existing.st_gid) return;
  if (fchown(fd, existing.st_uid, existing.st_gid) != 0) return;
}

std::atomic<long> writeOutCount{0};
std::atomic<long> flushCount{0};

// One flush of a file system for every durable save waiting at that moment
// (group commit): a save that arrives while a flush runs waits for the next
// one, which then serves all that arrived meanwhile.
class FlushGroup {
 public:
  bool flush(int fd) {
    std::unique_lock<std::mutex> guard(lock_);
    const long needed = started_ + 1;
    while (done_ < needed) {
      if (running_) {
        finished_.wait(guard);
        continue;
      }
      running_ = true;
      const long round = ++started_;
      guard.unlock();
      const bool ok = ::syncfs(fd) == 0;
      flushCount.fetch_add(1);
      guard.lock();
      running_ = false;
      done_ = round;
      failed_ = !ok;
      finished_.notify_all();
    }
    return !failed_;
  }

 private:
  std::mutex lock_;
  std::condition_variable finished_;
  long started_ = 0;
  long done_ = 0;
  bool running_ = false;
  bool failed_ = false;
};

// The flush groups by file system, with a folder of each to flush the names
// of the last commits at the end; never destroyed, as saves may run to the
// end of the process.
struct FlushGroups {
  std::mutex lock;
  std::map<dev_t, FlushGroup> groups;
  std::map<dev_t, int> unflushedNames;  // device -> a descriptor of a folder there
};

FlushGroups& flushGroups() {
  static FlushGroups* groups = new FlushGroups;
  return *groups;
}

FlushGroup* groupOf(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return nullptr;
  FlushGroups& all = flushGroups();
  std::lock_guard<std::mutex> guard(all.lock);
  return &all.groups[st.st_dev];
}

// A name committed after its data's flush waits for the next flush.
void noteUnflushedName(int folderFd) {
  struct stat st;
  if (fstat(folderFd, &st) != 0) return;
  FlushGroups& all = flushGroups();
  std::lock_guard<std::mutex> guard(all.lock);
  if (all.unflushedNames.contains(st.st_dev)) return;
  const int fd = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
  if (fd >= 0) all.unflushedNames.emplace(st.st_dev, fd);
}

// Hands the file's data to the disk without waiting for it.
void startWriteOut(int fd) {
  sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  writeOutCount.fetch_add(1);
}

// Hard-links a named temporary file to `name` without replacing anything;
// where the file system has no hard links, a rename that refuses to replace.
int linkNoReplace(int folderFd, const std::string& from, const std::string& to) {
  if (linkat(folderFd, from.c_str(), folderFd, to.c_str(), 0) == 0) return unlinkat(folderFd, from.c_str(), 0);
  if (errno == EEXIST) return -1;
  return renameat2(folderFd, from.c_str(), folderFd, to.c_str(), RENAME_NOREPLACE);
}

}  // namespace

void cleanFolderOnce(const std::string& folder, const std::string& root) {
  static std::mutex lock;
  static std::set<std::string> cleaned;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (!cleaned.insert(folder).second) return;
  }
  if (root.empty() || staysInsideFolder(folder, root)) removeStaleTemporaryFiles(folder, kStaleAfterSeconds);
}

DiskWaits diskWaits() { return {writeOutCount.load(), flushCount.load()}; }

void finishDurableSaves() {
  std::map<dev_t, int> pending;
  {
    FlushGroups& all = flushGroups();
    std::lock_guard<std::mutex> guard(all.lock);
    pending.swap(all.unflushedNames);
  }
  for (const auto& [device, fd] : pending) {
    if (FlushGroup* group = groupOf(fd)) group->flush(fd);
    ::close(fd);
  }
}

int removeStaleTemporaryFiles(const std::string& folder, long minimumAgeSeconds) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return 0;
  const int dirFd = dirfd(dir);
  const std::time_t now = std::time(nullptr);
  int removed = 0;
  while (const dirent* entry = readdir(dir)) {
    if (!isTemporaryName(entry->d_name)) continue;
    int fd = openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    // A writer holds its lock until the file is renamed or removed.
    bool stale = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime >= minimumAgeSeconds &&
                 flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (stale && unlinkat(dirFd, entry->d_name, 0) == 0) removed += 1;
    ::close(fd);
  }
  closedir(dir);
  return removed;
}

ReplacementFile::~ReplacementFile() { discard(); }

bool ReplacementFile::openNamed() {
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tempName_ = temporaryName();
    fd = openat(folderFd_, tempName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    tempName_.clear();
    return false;
  }
  // Marks the file as in use for the clean-up of other processes.
  flock(fd, LOCK_EX | LOCK_NB);
  stream_ = fdopen(fd, "w+b");
  if (stream_) return true;
  closeKeepingErrno(fd);
  unlinkat(folderFd_, tempName_.c_str(), 0);
  tempName_.clear();
  return false;
}

// The folder of the final path, entered below `root` when there is one.
bool ReplacementFile::openFolder(const std::string& folder, const std::string& root) {
  if (root.empty() || folder == root) {
    folderFd_ = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return folderFd_ >= 0;
  }
  folderFd_ = openFolderUnder(root, folder, false);
  return folderFd_ >= 0;
}

bool ReplacementFile::open(const std::string& finalPath, const ReplacementOptions& options) {
  discard();
  std::string target = resolvedTarget(finalPath);
  // A link at the final name is followed only while it stays below the root.
  if (target != finalPath && !options.root.empty() && !staysInsideFolder(finalPath, options.root)) {
    errno = EXDEV;
    return false;
  }
  folder_ = folderPart(target);
  finalName_ = fileNamePart(target);
  durable_ = options.durable;
  flushed_ = false;
  if (!openFolder(folder_, target == finalPath ? options.root : std::string())) return false;
  // Even an unnamed file is named for a moment before its rename.
  cleanFolderOnce(folder_);
  // An unnamed file can be linked in only through /proc. 0666 lets the umask
  // decide, as for any newly created file. /proc is asked once a process.
  static const bool procFds = access("/proc/self/fd", X_OK) == 0;
  int fd = procFds ? openat(folderFd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666) : -1;
  if (fd >= 0) {
    stream_ = fdopen(fd, "w+b");
    if (!stream_) closeKeepingErrno(fd);
  } else {
    openNamed();
  }
  if (!stream_) {
    close();
    return false;
  }
  struct stat existing;
  replaces_ = fstatat(folderFd_, finalName_.c_str(), &existing, 0) == 0;
  if (replaces_ && S_ISREG(existing.st_mode)) keepModeAndOwner(fileno(stream_), existing);
  return true;
}

void ReplacementFile::moveTo(const std::string& finalPath) { finalName_ = fileNamePart(finalPath); }

// The written data, on the disk when the save is durable: the write-out
// starts at once, and the flush is shared with the saves committing beside.
bool ReplacementFile::flushData() {
  if (std::fflush(stream_) != 0 || std::ferror(stream_)) return false;
  if (!durable_ || flushed_) return true;
  const int fd = fileno(stream_);
  startWriteOut(fd);
  FlushGroup* group = groupOf(fd);
  flushed_ = group && group->flush(fd);
  return flushed_;
}

bool ReplacementFile::linkUnnamed(const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fileno(stream_));
  return linkat(AT_FDCWD, self.c_str(), folderFd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

CommitResult ReplacementFile::commitNamed(CommitMode mode) {
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!closed) return CommitResult::Failed;
  if (mode == CommitMode::Replace)
    return renameat(folderFd_, tempName_.c_str(), folderFd_, finalName_.c_str()) == 0 ? CommitResult::Committed
                                                                                        : CommitResult::Failed;
  if (linkNoReplace(folderFd_, tempName_, finalName_) == 0) return CommitResult::Committed;
  if (errno != EEXIST) return CommitResult::Failed;
  // Open again for another name; the lock marks it as in use again.
  const int fd = openat(folderFd_, tempName_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) flock(fd, LOCK_EX | LOCK_NB);
  stream_ = fd >= 0 ? fdopen(fd, "r+b") : nullptr;
  if (!stream_ && fd >= 0) ::close(fd);
  return stream_ ? CommitResult::NameTaken : CommitResult::Failed;
}

CommitResult ReplacementFile::commit(CommitMode mode) {
  if (!stream_) return CommitResult::Failed;
  if (!flushData()) {
    close();
    return CommitResult::Failed;
  }
  CommitResult result = CommitResult::Failed;
  if (!tempName_.empty()) {
    result = commitNamed(mode);
    if (result == CommitResult::NameTaken) return result;
  } else if (const bool linkFirst = mode == CommitMode::KeepExisting || !replaces_;
             linkFirst && linkUnnamed(finalName_)) {
    // An unnamed file for a new name is linked in under that name: no
    // moment shows a temporary name.
    result = CommitResult::Committed;
  } else if (linkFirst && errno != EEXIST) {
    result = CommitResult::Failed;
  } else if (mode == CommitMode::KeepExisting) {
    return CommitResult::NameTaken;
  } else {
    // To replace a file it gets a hidden name for the rename. Its write-out
    // starts first, waiting for nothing: ext4 would start it inside the
    // rename, under the lock of the folder that every save there needs.
    if (!durable_) startWriteOut(fileno(stream_));
    for (int attempt = 0; attempt < 100 && tempName_.empty(); ++attempt) {
      tempName_ = temporaryName();
      if (!linkUnnamed(tempName_)) tempName_.clear();
      if (tempName_.empty() && errno != EEXIST) break;
    }
    if (!tempName_.empty()) result = commitNamed(mode);
  }
  if (result == CommitResult::Committed) {
    if (durable_) noteUnflushedName(folderFd_);
    tempName_.clear();
  }
  close();
  return result;
}

// Closes what is open and removes a named temporary file, keeping errno.
void ReplacementFile::close() {
  const int saved = errno;
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (!tempName_.empty() && folderFd_ >= 0) unlinkat(folderFd_, tempName_.c_str(), 0);
  tempName_.clear();
  if (folderFd_ >= 0) ::close(folderFd_);
  folderFd_ = -1;
  errno = saved;
}

void ReplacementFile::discard() { close(); }

bool isSameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace tarvex
