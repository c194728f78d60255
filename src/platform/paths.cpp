#include "platform/paths.h"
#include "platform/descriptors.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace tarvex {

std::string withTrailingSlash(std::string_view folder) {
  std::string result(folder);
  if (!result.empty() && result.back() != '/') result += '/';
  return result;
}

std::string programPath() {
  std::vector<char> buffer(PATH_MAX + 1);
  ssize_t n = readlink("/proc/self/exe", buffer.data(), PATH_MAX);
  return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
}

std::string programFolder() {
  std::string path = programPath();
  return path.empty() ? "./" : folderPart(path);
}

std::string currentFolder() {
  std::vector<char> buffer(PATH_MAX + 1);
  if (!getcwd(buffer.data(), buffer.size())) return "./";
  return withTrailingSlash(buffer.data());
}

static std::string configHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') return withTrailingSlash(xdg);
  const char* home = std::getenv("HOME");
  return withTrailingSlash(home && *home ? home : "/tmp") + ".config/";
}

std::string ensureApplicationDataFolder(std::string_view vendorFolder, std::string_view program) {
  std::string folder = configHome();
  if (!fileExists(folder)) createFolder(folder);
  folder += std::string(vendorFolder) + "/";
  if (!fileExists(folder)) createFolder(folder);
  folder += std::string(program) + "/";
  if (!fileExists(folder)) createFolder(folder);
  return folder;
}

bool fileExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool isFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::int64_t fileSize(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool createFolder(const std::string& path) { return mkdir(path.c_str(), 0700) == 0; }

namespace {

// realpath of `path`, or "" when it cannot be resolved.
std::string resolved(const std::string& path) {
  char* real = realpath(path.empty() ? "." : path.c_str(), nullptr);
  if (!real) return {};
  std::string text(real);
  std::free(real);
  return text;
}

bool within(const std::string& path, const std::string& base) {
  return path == base || (path.size() > base.size() && path.compare(0, base.size(), base) == 0 &&
                          (base.back() == '/' || path[base.size()] == '/'));
}

}  // namespace

bool staysInsideFolder(const std::string& path, const std::string& folder) {
  const std::string base = resolved(folder);
  const std::string parent = resolved(folderPart(path));
  if (base.empty() || parent.empty()) return true;
  if (!within(parent, base)) return false;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
  // A link that names nothing is itself replaced, where it lies.
  const std::string target = resolved(path);
  return target.empty() || within(target, base);
}

std::string folderPart(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string fileNamePart(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string extensionPart(std::string_view path) {
  std::string name = fileNamePart(path);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string stemPart(std::string_view path) {
  std::string name = fileNamePart(path);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

namespace {

std::atomic<bool> noOpenat2{false};  // the kernel said ENOSYS once

// One folder below `parentFd`, not left by any link: RESOLVE_BENEATH lets a
// link stay only when it resolves below the parent; without openat2, no link
// is followed at all.
int openStep(int parentFd, const std::string& name) {
  if (!noOpenat2.load(std::memory_order_relaxed)) {
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, parentFd, name.c_str(), &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
    noOpenat2.store(true, std::memory_order_relaxed);
  }
  return openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

int openFolderBeneath(int rootFd, std::string_view relative, bool create) {
  // Where the folders are there already, one call of openat2 enters them all.
  if (!relative.empty() && relative.size() < PATH_MAX && !noOpenat2.load(std::memory_order_relaxed)) {
    const int whole = openStep(rootFd, std::string(relative));
    if (whole >= 0) return whole;
  }
  int fd = fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
  for (std::size_t start = 0; fd >= 0 && start < relative.size();) {
    std::size_t slash = relative.find('/', start);
    if (slash == std::string_view::npos) slash = relative.size();
    const std::string name(relative.substr(start, slash - start));
    start = slash + 1;
    if (name.empty() || name == ".") continue;
    int next = openStep(fd, name);
    // mkdirat never follows a link at its own name; EEXIST from another
    // process making it at the same moment is fine.
    if (next < 0 && errno == ENOENT && create && (mkdirat(fd, name.c_str(), 0777) == 0 || errno == EEXIST))
      next = openStep(fd, name);
    closeKeepingErrno(fd);
    fd = next;
  }
  return fd;
}

int openFolderUnder(const std::string& root, const std::string& folder, bool create) {
  if (folder.compare(0, root.size(), root) != 0) {
    errno = EXDEV;
    return -1;
  }
  const int rootFd = ::open(root.empty() ? "." : root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) return -1;
  const int fd = openFolderBeneath(rootFd, std::string_view(folder).substr(root.size()), create);
  closeKeepingErrno(rootFd);
  return fd;
}

bool createFoldersBeneath(const std::string& root, const std::string& folder) {
  if (folder == root) return isFolder(root.empty() ? "." : root);
  const int fd = openFolderUnder(root, folder, true);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace tarvex
