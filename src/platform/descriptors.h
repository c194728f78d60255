// Closing a descriptor on the way out of a failed step, where the caller
// still wants the step's errno rather than close()'s.
#pragma once

#include <unistd.h>

#include <cerrno>

namespace tarvex {

inline void closeKeepingErrno(int fd) {
  const int saved = errno;
  ::close(fd);
  errno = saved;
}

}  // namespace tarvex
