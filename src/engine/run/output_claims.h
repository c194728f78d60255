// Who writes which output of a run of many files: each input's name as it
// comes from the walk, two inputs never on one name (the later one takes
// " (n)"), and the --exists policy at the save. One object decides it all,
// for the run and for its dry run alike, holding a compact record of the
// names given (tens of bytes a name) rather than the list.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/run_state.h"
#include "engine/run/output_conflicts.h"
#include "engine/run/shard.h"

namespace tarvex {

// Paths kept front-coded in blocks: a walk in path order gives paths that
// share most of their beginning with the one before.
class PathArena {
 public:
  std::uint32_t add(std::string_view path);
  std::string at(std::uint32_t index) const;
  std::uint32_t size() const { return count_; }

 private:
  static constexpr std::uint32_t kBlock = 16;
  std::vector<char> bytes_;
  std::vector<std::uint64_t> blocks_;  // where each block's first path begins
  std::string last_;
  std::uint32_t count_ = 0;
};

// Output paths -> the place and input of the file that has each: a hash
// table of indexes into two arenas, each hit checked against the path itself.
class NameTable {
 public:
  // The place of the file that has `path`; 0 for none.
  int ownerOf(std::string_view path) const;
  // That file's input; "" for none.
  std::string ownerInput(std::string_view path) const;
  // Gives `path` to the file at `place` unless some file has it already.
  void claim(std::string_view path, int place, std::string_view input);

 private:
  std::int64_t find(std::string_view path) const;
  void grow();
  void put(std::uint64_t tag, std::uint32_t index);
  std::vector<std::uint64_t> slots_;  // the hash's upper half << 32 | index + 1; 0 when empty
  PathArena names_, inputs_;
  std::vector<std::int32_t> places_;
};

// One input of the run as the claims placed it.
struct ClaimedFile {
  std::string input;
  std::string relativeFolder;  // as its job gets it
  std::shared_ptr<const RunPlan> plan;  // the run's, or the one of its folder beside the inputs
  int place = 0;
  int fileCounter = 1;
  int randomNumber = 0;
  std::string given;   // the name before the picture is read, after the clashes are separated
  std::string wanted;  // the name the mask gave, when a clash moved it; "" when it is `given`
  std::string keptBy;  // the input that kept `wanted`
  bool inShare = true;

  const std::string& maskName() const { return wanted.empty() ? given : wanted; }
  FileJob job() const;
};

// Where one input of the list is to go, as planned before the run.
struct PlannedFile {
  std::string input;
  std::string output;                // after collisions and the exists policy
  ExistsAction action = ExistsAction::Write;
  bool replaces = false;             // Write over a file that is there now
  std::string reason;                // why it is skipped or fails
  std::vector<std::string> warnings; // the clash of names that moved it, naming where it goes
};

struct ClaimOptions {
  ExistsPolicy exists = ExistsPolicy::Overwrite;
  bool besideInputs = false;
  Shard shard;
};

class OutputClaims {
 public:
  // A new walk of the run's inputs from the start; the claims walk them
  // once more when they must know every input (an output over a file that
  // may be one of them).
  using Reopen = std::function<std::unique_ptr<FileStream>()>;
  OutputClaims(std::shared_ptr<const RunPlan> plan, const ClaimOptions& options, Reopen reopen);

  // True when every output is named before its picture is read.
  bool fixedNames() const { return fixedNames_; }

  // Places the next file of the walk in `file`. True when it may start now;
  // false when its name waits for the end of the walk (a clash, whose
  // number must miss every name the list asks for, or a rename around a
  // file there): it is held until endWalk(). Not thread-safe: one walk.
  bool arrive(ListedFile listed, ClaimedFile& file);
  // Places the file at `place` of a second walk as the first walk placed
  // it, for one that did not wait for the end of the first.
  void replay(ListedFile listed, int place, ClaimedFile& file) { placeFile(std::move(listed), place, file); }
  // The walk is over: the held files get their names, in list order.
  void endWalk();
  // The next held file, in list order; false when none is left.
  bool takeHeld(ClaimedFile& file);

  // What --exists says before the picture is read: a Skip for an output
  // that is there (or up to date) when the policy skips, else nullopt.
  bool skipsEarly(const ClaimedFile& file, ExistsDecision& decision) const;
  // The planned row of `file`, deciding the policy as the run will; the
  // rows of a list are asked in its order.
  PlannedFile plannedRow(const ClaimedFile& file);

  // The file's save: `open` before it is converted, `close` once it is done.
  void open(const ClaimedFile& file);
  void close(int place);
  // Asked between naming and saving (RunPlan::settleOutput), and when the
  // save finds a file that came after it (RunPlan::outputTaken).
  bool settle(FileJob& job);
  bool retake(FileJob& job);

 private:
  struct Claim;
  void placeFile(ListedFile listed, int place, ClaimedFile& file);
  ExistsDecision decide(int place, const std::string& input, const std::string& path) const;
  std::string claimLate(const FileJob& job, std::string& keptBy);
  std::string inputAt(const std::string& path);
  ExistsDecision sparingInputs(ExistsDecision decision);
  void warnOfClash(FileJob& job, Claim& claim, const std::string& written);
  bool apply(FileJob& job, const ExistsDecision& decision) const;

  std::shared_ptr<const RunPlan> plan_;
  ClaimOptions options_;
  Reopen reopen_;
  bool fixedNames_ = true;
  int listed_ = 0;
  std::uint64_t seed_ = 0;
  std::string besideFolder_;  // the folder of the last plan made beside the inputs
  std::shared_ptr<const RunPlan> besidePlan_;

  mutable std::mutex lock_;  // guards owners_ and held_
  NameTable owners_;
  std::deque<ClaimedFile> held_;
  bool walkEnded_ = false;
  struct Claim {
    ClaimedFile file;
    std::string wanted, base, keptBy, warned;
  };
  // The files being converted, by place, in shares of their own lock so
  // the workers seldom meet.
  struct Flight {
    std::mutex lock;
    std::unordered_map<int, Claim> claims;
  };
  static constexpr int kFlights = 64;
  std::array<Flight, kFlights> flights_;
  Flight& flightOf(int place) { return flights_[static_cast<std::size_t>(place) % kFlights]; }
  Claim& claimOf(int place);

  std::once_flag identitiesMade_;
  struct Identity {
    std::uint64_t device, inode;
    std::uint32_t index;
  };
  std::vector<Identity> identities_;  // sorted
  PathArena identityInputs_;
};

}  // namespace tarvex
