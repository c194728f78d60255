// The conversion worker: the one background thread that converts the files of
// a run plan one after another, and what the starter sees of its progress.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/run_state.h"

namespace tarvex {

// Progress of the run. Every field is read and written under progressLock(),
// except keepRunning: the starter stores it under the lock (release), the
// worker loads it without (acquire) before each entry.
struct ProgressShare {
  int currentIndex = 0;        // 1-based number of the entry being converted; 0 before the first
  std::string currentFile;     // inputPath of that entry
  int convertedCount = 0;      // files saved; written once, when the worker finishes
  std::string lastInput;       // inputPath of the last file that was finished
  std::string lastFailure;     // its failure reason; "" when it was saved or no reason was given
  std::atomic<std::uint8_t> keepRunning{0};  // 1 while the run may go on
};

ProgressShare& progressShare();
std::mutex& progressLock();  // ProgressLock

// currentIndex 0, currentFile "", convertedCount 0, no last file, keepRunning 1.
void resetProgressShare();

// The job of the input `entry` at `place` (1-based) of a plan's inputs, with
// the naming values the next saved file gets.
FileJob jobFor(const InputList::value_type& entry, int place, const NamingCounters& counters);

// The output's time stamp after a saved file, as "File Timestamp" says; a
// failure to set it is ignored.
void stampOutput(const ConversionSettings& s, const FileJob& job);

// The worker's procedure, run on the calling thread: converts plan.inputs in
// order, each file with its own job, carries the naming counters on after
// each saved file, and publishes convertedCount at the end. Returns 0.
int conversionWorker(const RunPlan& plan);

// Starts conversionWorker on its own thread with its own copy of `plan`
// (initialising the image library the first time). False when a worker is
// still running or no thread could be created.
bool startConversionWorker(RunPlan plan);
bool conversionWorkerAlive();
// Waits for the worker thread to end and joins it; returns at once when there is none.
void waitForConversionWorker();

// Asks the worker to stop before the next entry; the file being converted is finished.
void requestStop();

// The pause gate between the stages of a file: while suspended, the worker
// waits at the next gate it reaches. It holds no lock there.
void suspendConversionWorker();
void resumeConversionWorker();
// True while the worker is waiting at the gate.
bool conversionWorkerWaiting();
// Called by the pipeline between stages.
void passPauseGate();

// FreeImage_Initialise, once per process.
void initialiseImageLibrary();

}  // namespace tarvex
