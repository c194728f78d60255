#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"

namespace tarvex {

namespace {

int lockFd = -1;

void setProblem(std::string* problem, std::string text) {
  if (problem) *problem = std::move(text);
}

// The shared temporary folder the private one is made in.
std::string temporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return withTrailingSlash(tmp && *tmp == '/' ? tmp : "/tmp");
}

// Why `entry` (at `path`) is not a folder of this user's alone; empty when it is.
std::string foreignFolderProblem(const std::string& path, const struct stat& entry) {
  if (S_ISLNK(entry.st_mode)) return path + " is a link";
  if (!S_ISDIR(entry.st_mode)) return path + " is not a folder";
  if (entry.st_uid != getuid()) return path + " belongs to user id " + std::to_string(entry.st_uid);
  if (entry.st_mode & (S_IWGRP | S_IWOTH)) return path + " may be written by other users";
  return {};
}

// The private folder in the temporary folder, made when missing; empty when
// the entry of that name is not this user's alone.
std::string privateTemporaryFolder(std::string* problem) {
  const std::string path = temporaryFolder() + "tarvex-" + std::to_string(getuid());
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    setProblem(problem, path + " cannot be made: " + std::strerror(errno));
    return {};
  }
  // lstat: a link planted under the name is refused, never followed.
  struct stat entry {};
  if (lstat(path.c_str(), &entry) != 0) {
    setProblem(problem, path + " cannot be read: " + std::strerror(errno));
    return {};
  }
  const std::string why = foreignFolderProblem(path, entry);
  if (!why.empty()) {
    setProblem(problem, why);
    return {};
  }
  return path + "/";
}

// Why the open lock file is not this user's regular file; empty when it is.
std::string foreignFileProblem(int fd, const std::string& path) {
  struct stat entry {};
  if (fstat(fd, &entry) != 0) return path + " cannot be read: " + std::strerror(errno);
  if (!S_ISREG(entry.st_mode)) return path + " is not a regular file";
  if (entry.st_uid != getuid()) return path + " belongs to user id " + std::to_string(entry.st_uid);
  return {};
}

}  // namespace

std::string runtimeFolder(std::string* problem) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/' && isFolder(runtime)) return withTrailingSlash(runtime);
  return privateTemporaryFolder(problem);
}

std::string lockFilePath(std::string_view name, std::string* problem) {
  const std::string folder = runtimeFolder(problem);
  if (folder.empty()) return {};
  std::string file(name);
  for (char& c : file)
    if (c == '/' || c == ' ') c = '_';
  return folder + file + ".lock";
}

LockOutcome acquireSingleInstanceLock(std::string_view name, std::string* problem) {
  if (lockFd >= 0) return LockOutcome::Taken;
  const std::string path = lockFilePath(name, problem);
  if (path.empty()) return LockOutcome::Unavailable;
  // O_NOFOLLOW: a link under the lock's name is refused, never followed.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    setProblem(problem, path + " cannot be opened: " + std::strerror(errno));
    return LockOutcome::Unavailable;
  }
  const std::string why = foreignFileProblem(fd, path);
  if (!why.empty()) {
    close(fd);
    setProblem(problem, why);
    return LockOutcome::Unavailable;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) return LockOutcome::HeldElsewhere;
    setProblem(problem, path + " cannot be locked: " + std::strerror(error));
    return LockOutcome::Unavailable;
  }
  lockFd = fd;
  return LockOutcome::Taken;
}

void releaseSingleInstanceLock() {
  if (lockFd < 0) return;
  flock(lockFd, LOCK_UN);
  close(lockFd);
  lockFd = -1;
}

}  // namespace tarvex
