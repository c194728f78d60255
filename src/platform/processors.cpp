#include "platform/processors.h"

#include <sched.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace tarvex {

unsigned usableProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

unsigned requestedThreadCount() {
  const char* text = std::getenv("TARVEX_THREADS");
  if (!text) return 0;
  unsigned value = 0;
  const char* end = text + std::strlen(text);
  auto [rest, error] = std::from_chars(text, end, value);
  return error == std::errc() && rest == end ? value : 0;
}

}  // namespace tarvex
