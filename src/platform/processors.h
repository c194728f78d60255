// How many processors the program may use.
#pragma once

#include <cstddef>
#include <functional>

namespace tarvex {

// The processors this process may run on: its affinity mask, so taskset and a
// container's CPU set count, not the machine's total. At least 1.
unsigned usableProcessorCount();

// How many of the machine's processors have nothing to run at this moment:
// its online processors less the threads that are running or ready to run
// (the caller counted among them, so one processor is left for it). 0 when
// the machine is fully busy or the kernel does not tell.
unsigned idleProcessorCount();

// The thread count the user asks for in the environment variable
// TARVEX_THREADS: a whole number from 1 up; 0 when it is unset or not one.
unsigned requestedThreadCount();

// Lets the threads about to be started share two allocator arenas. An arena
// of a thread's own reserves 64 MB of address space, which an address-space
// limit (ulimit -v) counts, and a large picture leaves little of it.
void shareAllocatorArenas();

// Hands the allocator's free pages back to the system. A run of many files
// frees a picture's memory between small blocks that stay, which the
// allocator alone would keep: the process would grow with every file.
void releaseFreeMemory();

// Runs `start` (which starts threads) with a default stack of `bytes` for the
// threads it starts, then puts the default back. The band helpers need little
// stack, and the 8 MB each would take otherwise counts against an
// address-space limit as the arenas do.
void withThreadStacksOf(std::size_t bytes, const std::function<void()>& start);

// Puts the calling thread in the idle class: it gets a processor only when
// nothing else of the machine wants one. False when the system refused.
bool runThisThreadWhenIdle();

}  // namespace tarvex
