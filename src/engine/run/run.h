// What the files of one run share while it goes, beside its read-only plan:
// the pause gate, the stop flag and the pool of threads its files and their
// bands run on. Each run has its own, so two runs of one process (a preview
// beside a conversion) never hold each other up.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "engine/pool/bands.h"

namespace tarvex {

// The gate between the stages of a file and between files: while
// suspended, each converting thread of the runs that hold it waits at the
// next gate it reaches. It holds no lock there.
class PauseGate {
 public:
  void suspend();
  void resume();
  // True while a converting thread is waiting at the gate.
  bool waiting() const;
  // Called by the pipeline between stages, and by a run's workers between files.
  void pass();

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  bool suspended_ = false;
  bool waiting_ = false;
};

class Run {
 public:
  // The gate a front end lends (the window's stop question closes it), or
  // the run's own when none is. A file's bands run on `bandThreads` threads,
  // the converting one included: 1 keeps them on it (a preview, which must
  // not take processors from a conversion).
  explicit Run(PauseGate* lent = nullptr, unsigned bandThreads = tarvex::bandThreads())
      : gate_(lent ? *lent : own_), pool_(bandThreads) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  PauseGate& gate() const { return gate_; }
  // From any thread: no file starts any more; the running ones finish.
  void stop() { stopping_.store(true, std::memory_order_release); }
  bool stopping() const { return stopping_.load(std::memory_order_acquire); }
  // The threads the files, their bands and their strips run on.
  BandPool& pool() const { return pool_; }

 private:
  mutable PauseGate own_;
  PauseGate& gate_;
  std::atomic<bool> stopping_{false};
  mutable BandPool pool_;
};

}  // namespace tarvex
