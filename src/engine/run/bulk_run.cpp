#include "engine/run/bulk_run.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>

#include "core/random.h"
#include "core/text.h"
#include "engine/run/memory_budget.h"
#include "engine/run/naming.h"
#include "engine/pipeline.h"
#include "engine/run/run.h"
#include "engine/run/worker.h"
#include "engine/run/working_set.h"
#include "platform/file_times.h"
#include "platform/folder_tree.h"
#include "platform/paths.h"
#include "platform/processors.h"
#include "platform/replacement_file.h"
#include "platform/resource_limits.h"

namespace tarvex {

namespace {

// The budget when the memory available cannot be read.
constexpr std::int64_t kFallbackBudget = std::int64_t{1} << 30;
// How often the allocator's free pages go back to the system.
constexpr int kFilesBetweenReleases = 16;

// One input of the list with the naming values it was planned with. Its
// paths are those of the run's list, which the run holds once.
struct Entry {
  const std::string* path = nullptr;
  const std::string* relativeFolder = nullptr;
  const RunPlan* besidePlan = nullptr;  // its plan when outputs go beside the inputs
  int place = 0;
  int fileCounter = 0;
  int randomNumber = 0;
  std::string given;   // the name the mask gives before the picture is read, after the collisions are separated
  std::string wanted;  // the name the mask gave, when a collision moved it; "" when it is `given`
  int keptBy = 0;      // the place of the earlier input that kept `wanted`; 0 for none

  const std::string& input() const { return *path; }
  const std::string& maskName() const { return wanted.empty() ? given : wanted; }
};

// A mask with these names its file only once the picture is read.
bool namesBeforeReading(std::string_view mask) {
  const std::string lower = toLowerAscii(mask);
  for (const char* variable : {"%width%", "%height%", "%bpp%"})
    if (lower.find(variable) != std::string::npos) return false;
  return true;
}

// make's rule: an output is remade when its input is newer, or when the
// times cannot be read.
bool olderThanInput(const std::string& output, const std::string& input) {
  FileTime made, changed;
  if (!readModificationTime(output, made) || !readModificationTime(input, changed)) return true;
  return made.seconds != changed.seconds ? made.seconds < changed.seconds : made.nanoseconds < changed.nanoseconds;
}

// The warning of a clash, naming the file the renamed input goes to.
std::string clashWarning(const std::string& kept, const std::string& renamed, const std::string& wanted,
                         const std::string& written) {
  return collisionWarning(OutputCollision{kept, renamed, wanted, written});
}

std::int64_t millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

struct BulkRun::State {
  // The entries hold the inputs: the plan's own list goes at once, and the
  // plans beside the inputs are copied without one.
  State(RunPlan base, const BulkOptions& o)
      : plan(std::move(base)), options(o), gate(o.memoryBudget > 0 ? o.memoryBudget : LLONG_MAX), run(o.pauseGate) {
    plan.createsFolders = o.createFolders;
    inputs.swap(plan.inputs);
  }

  RunPlan plan;  // without its inputs, which `inputs` holds
  InputList inputs;
  BulkOptions options;
  std::map<std::string, RunPlan> besidePlans;  // input folder -> its plan
  std::vector<Entry> entries;
  std::vector<std::size_t> share;  // the entries this run converts, in list order
  bool fixedNames = true;
  int firstCounter = 1;

  std::mutex claimLock;
  std::unordered_map<std::string, int> owners;  // output path -> place of the input writing it
  // How a file's output was claimed: the name it wanted, the path its exists
  // decision started from, the input that kept the name and the warning given.
  struct Claim {
    std::string wanted, base, keptBy, warned;
  };
  std::map<int, Claim> claims;  // place -> its claim; under claimLock
  std::once_flag inputFilesMade;
  std::map<std::pair<dev_t, ino_t>, std::string> inputFiles;  // made when first asked, then only read

  AdmissionGate gate;
  Run run;  // the pause gate and the stop flag the files share
  std::atomic<std::size_t> next{0};
  const BulkEvents* events = nullptr;

  std::mutex finishLock;
  BulkTotals totals;
  int finishedFiles = 0;
  int lastConvertedPlace = 0;
  NamingCounters namingAfter;  // what the next run of the front end starts from

  const RunPlan& planOf(const Entry& e) const {
    return e.besidePlan ? *e.besidePlan : plan;
  }

  FileJob jobOf(const Entry& e) const {
    FileJob job;
    job.inputPath = e.input();
    job.relativeFolder = *e.relativeFolder;
    job.place = e.place;
    job.fileCounter = e.fileCounter;
    job.randomNumber = e.randomNumber;
    return job;
  }

  bool ownedByOther(const std::string& path, int place) const {
    auto owner = owners.find(path);
    return owner != owners.end() && owner->second != place;
  }

  // What --exists decides for `e`'s output at `path`; `taken` says which
  // paths are not free.
  ExistsDecision decide(const Entry& e, const std::string& path, const PathTaken& taken) const {
    return decideExisting(options.exists, path, taken,
                          [&](const std::string& output) { return olderThanInput(output, e.input()); });
  }

  const std::string& inputOf(int place) const { return entries[static_cast<std::size_t>(place - 1)].input(); }

  void addEntries();
  void separateCollisions();
  std::string claimLate(const FileJob& job, std::string& keptBy);
  const std::string* inputAt(const std::string& path);
  ExistsDecision sparingInputs(ExistsDecision decision);
  bool apply(FileJob& job, const ExistsDecision& decision);
  void warnOfClash(FileJob& job, const std::string& written);
  bool settle(FileJob& job);
  bool retake(FileJob& job);
  void runEntry(const Entry& e);
  void finish(const FileJob& job, FileStatus status, std::int64_t bytes, std::int64_t ms);
  void serve();
};

void BulkRun::State::addEntries() {
  static const std::string kStraightIn;
  const NamingCounters& counters = plan.naming;
  firstCounter = counters.fileCounter;
  int place = 0;
  entries.reserve(inputs.size());
  for (const auto& [input, relative] : inputs) {
    Entry e;
    e.path = &input;
    e.relativeFolder = options.besideInputs ? &kStraightIn : &relative;
    e.place = ++place;
    e.fileCounter = counters.fileCounter + place - 1;
    e.randomNumber = place == 1 ? counters.randomNumber : randomNumber(1, 99999);
    if (options.besideInputs) {
      const std::string folder = withTrailingSlash(folderPart(input));
      auto [at, added] = besidePlans.try_emplace(folder, plan);
      if (added) at->second.outputFolder = folder;
      e.besidePlan = &at->second;
    }
    e.given = outputName(planOf(e), jobOf(e));
    if (inShard(options.shard, relative + fileNamePart(input))) share.push_back(entries.size());
    entries.push_back(std::move(e));
  }
}

// Only names known before reading can be separated now; the others are
// claimed as the files reach their save.
void BulkRun::State::separateCollisions() {
  fixedNames = namesBeforeReading(plan.settings.filenameMask);
  if (!fixedNames) return;
  std::vector<PlannedOutput> outputs;
  outputs.reserve(entries.size());
  for (const Entry& e : entries) outputs.push_back({std::to_string(e.place), e.given});
  std::vector<OutputCollision> collisions = separateCollidingOutputs(outputs);
  std::vector<PlannedOutput>().swap(outputs);
  for (OutputCollision& c : collisions) {
    Entry& e = entries[static_cast<std::size_t>(std::stoi(c.renamedInput) - 1)];
    e.wanted = std::move(c.wantedOutput);
    e.given = std::move(c.givenOutput);
    e.keptBy = std::stoi(c.keptInput);
  }
  owners.reserve(entries.size());
  for (const Entry& e : entries) owners[e.given] = e.place;
}

// A name found only at the save: the first file to reach it keeps it, a
// later one takes the lowest free number and `keptBy` names the first.
// Called under claimLock.
std::string BulkRun::State::claimLate(const FileJob& job, std::string& keptBy) {
  const std::string& wanted = job.outputPath;
  auto owner = owners.find(wanted);
  if (owner == owners.end() || owner->second == job.place) return wanted;
  int n = 1;
  while (owners.count(numberedPath(wanted, n))) ++n;
  keptBy = inputOf(owner->second);
  return numberedPath(wanted, n);
}

// The input of the run, its own included, that a file at `path` is; nullptr
// for none.
const std::string* BulkRun::State::inputAt(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return nullptr;
  std::call_once(inputFilesMade, [this] {
    for (const Entry& e : entries) {
      struct stat input;
      if (stat(e.input().c_str(), &input) == 0) inputFiles.emplace(std::pair{input.st_dev, input.st_ino}, e.input());
    }
  });
  auto at = inputFiles.find({st.st_dev, st.st_ino});
  return at == inputFiles.end() ? nullptr : &at->second;
}

// No output lands on an input of the run, whatever the policy. Skip, rename
// and fail write only where nothing is, so no input can be there.
ExistsDecision BulkRun::State::sparingInputs(ExistsDecision decision) {
  const ExistsPolicy policy = options.exists;
  const bool onlyWhereFree = policy == ExistsPolicy::Skip || policy == ExistsPolicy::Rename || policy == ExistsPolicy::Fail;
  const bool over = decision.action == ExistsAction::Write && !onlyWhereFree;
  const std::string* input = over ? inputAt(decision.path) : nullptr;
  if (!input) return decision;
  return {ExistsAction::Fail, decision.path, "the output " + decision.path + " would replace the input " + *input};
}

bool BulkRun::State::apply(FileJob& job, const ExistsDecision& decision) {
  job.outputPath = decision.path;
  if (decision.action == ExistsAction::Skip) {
    job.skipped = true;
    job.skipReason = decision.reason;
    return false;
  }
  if (decision.action == ExistsAction::Fail) {
    noteFailure(job, decision.reason);
    return false;
  }
  return true;
}

// The clash warning names the file the renamed input is written to, so a
// name taken again at the save replaces the warning of the name before.
void BulkRun::State::warnOfClash(FileJob& job, const std::string& written) {
  std::lock_guard<std::mutex> guard(claimLock);
  Claim& claim = claims[job.place];
  if (claim.keptBy.empty()) return;
  if (!claim.warned.empty()) std::erase(job.warnings, claim.warned);
  claim.warned = clashWarning(claim.keptBy, job.inputPath, claim.wanted, written);
  job.warnings.push_back(claim.warned);
}

bool BulkRun::State::settle(FileJob& job) {
  ExistsDecision decision;
  {
    std::lock_guard<std::mutex> guard(claimLock);
    const Entry& e = entries[static_cast<std::size_t>(job.place - 1)];
    Claim& claim = claims[job.place];
    claim.wanted = job.outputPath;
    const bool planned = claim.wanted == e.maskName();
    claim.base = planned ? e.given : claimLate(job, claim.keptBy);
    if (planned && e.keptBy > 0) claim.keptBy = inputOf(e.keptBy);
    decision = decide(e, claim.base, [&](const std::string& path) {
      return ownedByOther(path, job.place) || fileExists(path);
    });
    owners[decision.path] = job.place;
  }
  decision = sparingInputs(std::move(decision));
  if (decision.action == ExistsAction::Write) warnOfClash(job, decision.path);
  if (!apply(job, decision)) return false;
  const std::string folder = folderPart(job.outputPath);
  const RunPlan& filePlan = planOf(entries[static_cast<std::size_t>(job.place - 1)]);
  if (!options.createFolders || createFoldersBeneath(filePlan.outputFolder, withTrailingSlash(folder))) return true;
  // openat2 says EXDEV, the walk without it ELOOP, for a link leading out.
  const bool outside = errno == EXDEV || errno == ELOOP;
  noteFailure(job, "its folder " + folder + (outside ? " leads outside the output folder" : " cannot be created"));
  return false;
}

// Another run put a file at the settled path after this one chose it: the
// policy meets that file as it would have at the plan.
bool BulkRun::State::retake(FileJob& job) {
  ExistsDecision decision;
  {
    std::lock_guard<std::mutex> guard(claimLock);
    const Entry& e = entries[static_cast<std::size_t>(job.place - 1)];
    decision = decide(e, claims[job.place].base, [&](const std::string& path) {
      return ownedByOther(path, job.place) || fileExists(path);
    });
    owners[decision.path] = job.place;
  }
  if (decision.action == ExistsAction::Write) warnOfClash(job, decision.path);
  return apply(job, decision);
}

void BulkRun::State::finish(const FileJob& job, FileStatus status, std::int64_t bytes, std::int64_t ms) {
  FileOutcome outcome{job, recordOf(job, status, bytes, ms)};
  std::lock_guard<std::mutex> guard(finishLock);
  finishedFiles += 1;
  if (finishedFiles % kFilesBetweenReleases == 0) releaseFreeMemory();
  if (status == FileStatus::Converted) {
    totals.converted += 1;
    if (job.place > lastConvertedPlace) lastConvertedPlace = job.place;
  } else if (status == FileStatus::Skipped) {
    totals.skipped += 1;
  } else {
    totals.failed += 1;
  }
  if (events && events->finished) events->finished(outcome);
}

// A file whose output exists (or is up to date) is skipped before it is
// read, when its name does not wait for the picture.
void BulkRun::State::runEntry(const Entry& e) {
  const auto start = std::chrono::steady_clock::now();
  FileJob job = jobOf(e);
  if ((options.exists == ExistsPolicy::Skip || options.exists == ExistsPolicy::Update) && fixedNames) {
    const ExistsDecision decision = decide(e, e.given, fileExists);
    if (decision.action == ExistsAction::Skip) {
      // A skipping run clears what killed runs left, as a writing one does.
      cleanFolderOnce(folderPart(e.given), planOf(e).outputFolder);
      apply(job, decision);
      return finish(job, FileStatus::Skipped, -1, 0);
    }
  }
  const WorkingSet estimate = fileWorkingSet(plan.settings, job);
  if (!gate.admit(estimate.bytes, estimate.bandShare)) return;
  if (options.memoryBudget > 0 && estimate.bytes > options.memoryBudget && events && events->overBudget) {
    std::lock_guard<std::mutex> guard(finishLock);
    events->overBudget(job, estimate.bytes, options.memoryBudget);
  }
  if (events && events->started) events->started(job);
  job = convertFile(planOf(e), std::move(job), run);
  gate.release(estimate.bytes, estimate.bandShare);
  const std::int64_t bytes = job.converted ? fileSize(job.outputPath) : -1;
  const FileStatus status = job.converted ? FileStatus::Converted
                            : job.skipped ? FileStatus::Skipped
                                          : FileStatus::Failed;
  finish(job, status, bytes, millisecondsSince(start));
}

// A worker that has finished a file passes the pause gate before it takes
// the next: no file starts while the stop question is open.
void BulkRun::State::serve() {
  for (bool first = true;; first = false) {
    if (!first) run.gate().pass();
    if (run.stopping()) return;
    const std::size_t i = next.fetch_add(1);
    if (i >= share.size()) return;
    runEntry(entries[share[i]]);
  }
}

FileRecord recordOf(const FileJob& job, FileStatus status, std::int64_t bytes, std::int64_t ms) {
  return {job.inputPath,  job.outputPath,  status, job.skipped ? job.skipReason : job.failureReason,
          job.inputWidth, job.inputHeight, bytes,  ms, job.warnings};
}

BulkOptions machinePoolOptions() {
  BulkOptions options;
  options.jobs = poolProcessorCount();
  options.memoryBudget = defaultMemoryBudget(availableMemoryBytes(), kFallbackBudget);
  return options;
}

BulkRun::BulkRun(RunPlan plan, const BulkOptions& options)
    : state_(std::make_unique<State>(std::move(plan), options)) {
  state_->namingAfter = state_->plan.naming;
  State* state = state_.get();
  auto settle = [state](FileJob& job) { return state->settle(job); };
  std::function<bool(FileJob&)> retake;
  // Only overwriting replaces what another run wrote meanwhile.
  if (options.exists != ExistsPolicy::Overwrite) retake = [state](FileJob& job) { return state->retake(job); };
  state->plan.settleOutput = settle;
  state->plan.outputTaken = retake;
  state->addEntries();
  for (auto& [folder, besidePlan] : state->besidePlans) {
    besidePlan.settleOutput = settle;
    besidePlan.outputTaken = retake;
  }
  state->separateCollisions();
}

BulkRun::~BulkRun() = default;

std::vector<PlannedFile> BulkRun::planned() const {
  std::vector<PlannedFile> rows;
  eachPlanned([&rows](const PlannedFile& row) { rows.push_back(row); });
  return rows;
}

// The owners of the plan with the paths the decisions so far moved to: a
// decision keeps its planned path or takes one nobody owns, so only the
// moves need a record of their own.
void BulkRun::eachPlanned(const std::function<void(const PlannedFile&)>& row) const {
  const std::unordered_map<std::string, int>& owners = state_->owners;
  std::unordered_map<std::string, int> moved;
  auto ownedByOther = [&](const std::string& path, int place) {
    if (auto at = moved.find(path); at != moved.end()) return at->second != place;
    auto at = owners.find(path);
    return at != owners.end() && at->second != place;
  };
  std::size_t shared = 0;
  for (const Entry& e : state_->entries) {
    ExistsDecision decision = state_->decide(e, e.given, [&](const std::string& path) {
      return ownedByOther(path, e.place) || fileExists(path);
    });
    decision = state_->sparingInputs(std::move(decision));
    if (decision.path != e.given) moved[decision.path] = e.place;
    const std::vector<std::size_t>& share = state_->share;
    if (shared == share.size() || share[shared] != static_cast<std::size_t>(e.place - 1)) continue;
    shared += 1;
    const bool write = decision.action == ExistsAction::Write;
    PlannedFile planned{e.input(), decision.path, decision.action, write && fileExists(decision.path), decision.reason, {}};
    if (write && e.keptBy > 0)
      planned.warnings.push_back(clashWarning(state_->inputOf(e.keptBy), e.input(), e.wanted, decision.path));
    row(planned);
  }
}

std::size_t BulkRun::shareSize() const { return state_->share.size(); }

bool BulkRun::namesOutputsUpFront() const { return state_->fixedNames; }

NamingCounters BulkRun::namingAfter() const { return state_->namingAfter; }

BulkTotals BulkRun::run(const BulkEvents& events) {
  State& state = *state_;
  state.events = &events;
  initialiseImageLibrary();
  const std::size_t wanted = std::min<std::size_t>(std::max(1u, state.options.jobs), state.share.size());
  // The workers are threads of the run's pool, which its files' bands share.
  state.run.pool().runFiles(static_cast<unsigned>(wanted), [&state] { state.serve(); });
  // The names of the last durable saves go to the disk too.
  if (state.plan.settings.fsync) finishDurableSaves();
  NamingCounters& counters = state.namingAfter;
  counters = state.plan.naming;
  counters.fileCounter = state.firstCounter + state.lastConvertedPlace;
  if (state.totals.converted > 0) counters.randomNumber = randomNumber(1, 99999);
  BulkTotals totals = state.totals;
  totals.notStarted = static_cast<int>(state.share.size()) - state.finishedFiles;
  state.events = nullptr;
  return totals;
}

void BulkRun::stop() {
  state_->run.stop();
  state_->gate.stop();
}

}  // namespace tarvex
