// Memory that stays bounded in a run of many files: the budget the running
// files' working sets must fit in, --max-memory's sizes, and the gate a file
// passes before it is decoded.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tarvex {

// What a run may use when the user does not say: half of the memory
// available, so the rest of the machine keeps room; `fallback` when the
// available memory is not known.
std::int64_t defaultMemoryBudget(std::optional<std::int64_t> availableBytes, std::int64_t fallback);

// A --max-memory size: a whole number of bytes, or followed by K, M or G (in
// either case; powers of 1024). nullopt for 0, for anything else, or for a
// size past 2^62 bytes.
std::optional<std::int64_t> parseMemorySize(std::string_view text);

// The warning for a file whose estimate alone is over the budget: it is
// converted alone, and may take more than the budget.
std::string overBudgetWarning(const std::string& input, std::int64_t estimateBytes, std::int64_t budgetBytes);

// Lets a file start only when its working-set estimate fits beside those of
// the files running; a file bigger than the whole budget starts when nothing
// else runs, and runs alone. Files are let in in the order they asked, so a
// big one is not passed over for ever by small ones. The part of an estimate
// that only the file holding the band threads takes (they serve one file at
// a time) is counted once: the largest of the running files'. Thread-safe.
class AdmissionGate {
 public:
  explicit AdmissionGate(std::int64_t budgetBytes);

  // Waits until `bytes`, of which `bandShare` go with the band threads, may
  // start and counts them as running. False, at once or when woken, once
  // stop() was called: the file is not to start.
  bool admit(std::int64_t bytes, std::int64_t bandShare = 0);
  // The file admitted with these has finished.
  void release(std::int64_t bytes, std::int64_t bandShare = 0);
  // No file starts any more; the waiting ones return false.
  void stop();

  // The running files' own bytes and the largest band share.
  std::int64_t runningBytes() const;
  int runningFiles() const;
  int waitingFiles() const;

 private:
  const std::int64_t budget_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::int64_t largestShare() const { return shares_.empty() ? 0 : *shares_.rbegin(); }

  std::int64_t running_ = 0;          // the running files' bytes but their band shares
  std::multiset<std::int64_t> shares_;  // the running files' band shares
  int files_ = 0;
  int waiting_ = 0;
  std::uint64_t nextTicket_ = 0;  // taken by each admit in turn
  std::uint64_t serving_ = 0;     // the ticket whose turn it is
  bool stopped_ = false;
};

}  // namespace tarvex
