// How many processors the program may use.
#pragma once

namespace tarvex {

// The processors this process may run on: its affinity mask, so taskset and a
// container's CPU set count, not the machine's total. At least 1.
unsigned usableProcessorCount();

// The thread count the user asks for in the environment variable
// TARVEX_THREADS: a whole number from 1 up; 0 when it is unset or not one.
unsigned requestedThreadCount();

}  // namespace tarvex
