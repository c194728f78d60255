#include "platform/processors.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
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

unsigned idleProcessorCount() {
  // The fourth field of /proc/loadavg is "running/total" threads, right now.
  std::FILE* file = std::fopen("/proc/loadavg", "re");
  if (!file) return 0;
  double average[3];
  long running = 0, total = 0;
  int read = std::fscanf(file, "%lf %lf %lf %ld/%ld", &average[0], &average[1], &average[2], &running, &total);
  std::fclose(file);
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  if (read != 5 || online <= 0 || running >= online) return 0;
  return static_cast<unsigned>(online - running);
}

unsigned requestedThreadCount() {
  const char* text = std::getenv("TARVEX_THREADS");
  if (!text) return 0;
  unsigned value = 0;
  const char* end = text + std::strlen(text);
  auto [rest, error] = std::from_chars(text, end, value);
  return error == std::errc() && rest == end ? value : 0;
}

void shareAllocatorArenas() { mallopt(M_ARENA_MAX, 2); }

void releaseFreeMemory() { malloc_trim(0); }

void withThreadStacksOf(std::size_t bytes, const std::function<void()>& start) {
  pthread_attr_t previous, small;
  if (pthread_getattr_default_np(&previous) != 0) return start();
  bool set = false;
  if (pthread_attr_init(&small) == 0) {
    set = pthread_attr_setstacksize(&small, bytes) == 0 && pthread_setattr_default_np(&small) == 0;
    pthread_attr_destroy(&small);
  }
  start();
  if (set) pthread_setattr_default_np(&previous);
  pthread_attr_destroy(&previous);
}

bool runThisThreadWhenIdle() {
  sched_param none{};
  return pthread_setschedparam(pthread_self(), SCHED_IDLE, &none) == 0;
}

}  // namespace tarvex
