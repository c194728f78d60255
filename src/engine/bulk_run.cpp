#include "engine/bulk_run.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>

#include "core/random.h"
#include "core/text.h"
#include "engine/memory_budget.h"
#include "engine/naming.h"
#include "engine/pipeline.h"
#include "engine/worker.h"
#include "engine/working_set.h"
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

// One input of the list with the naming values it was planned with.
struct Entry {
  std::string input;
  std::string relativeFolder;
  std::string planFolder;  // key of its plan when outputs go beside the inputs
  int place = 0;
  int fileCounter = 0;
  int randomNumber = 0;
  std::string wanted;  // the name the mask gives before the picture is read
  std::string given;   // that name after the collisions of the list are separated
};

// A mask with these names its file only once the picture is read.
bool namesBeforeReading(std::string_view mask) {
  const std::string lower = toLowerAscii(mask);
  for (const char* variable : {"%width%", "%height%", "%bpp%"})
    if (lower.find(variable) != std::string::npos) return false;
  return true;
}

std::int64_t millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

struct BulkRun::State {
  State(const RunPlan& base, const BulkOptions& o)
      : plan(base), options(o), gate(o.memoryBudget > 0 ? o.memoryBudget : LLONG_MAX) {
    plan.createsFolders = o.createFolders;
  }

  RunPlan plan;
  BulkOptions options;
  std::map<std::string, RunPlan> besidePlans;  // input folder -> its plan
  std::vector<Entry> entries;
  std::vector<OutputCollision> collisions;
  bool fixedNames = true;
  int firstCounter = 1;

  std::mutex claimLock;
  std::map<std::string, int> owners;  // output path -> place of the input writing it
  std::map<int, std::string> bases;   // place -> the path its exists decision started from
  std::once_flag inputFilesMade;
  std::map<std::pair<dev_t, ino_t>, std::string> inputFiles;  // made when first asked, then only read

  AdmissionGate gate;
  std::atomic<bool> stopping{false};
  std::atomic<std::size_t> next{0};
  const BulkEvents* events = nullptr;

  std::mutex finishLock;
  BulkTotals totals;
  int finishedFiles = 0;
  int lastConvertedPlace = 0;

  const RunPlan& planOf(const Entry& e) const {
    return options.besideInputs ? besidePlans.at(e.planFolder) : plan;
  }

  FileJob jobOf(const Entry& e) const {
    FileJob job;
    job.inputPath = e.input;
    job.relativeFolder = e.relativeFolder;
    job.place = e.place;
    job.fileCounter = e.fileCounter;
    job.randomNumber = e.randomNumber;
    return job;
  }

  bool ownedByOther(const std::string& path, int place) const {
    auto owner = owners.find(path);
    return owner != owners.end() && owner->second != place;
  }

  void addEntries();
  void separateCollisions();
  std::string claimLate(const FileJob& job);
  const std::string* inputAt(const std::string& path);
  ExistsDecision sparingInputs(ExistsDecision decision);
  bool apply(FileJob& job, const ExistsDecision& decision);
  bool settle(FileJob& job);
  bool retake(FileJob& job);
  void runEntry(const Entry& e);
  void finish(const FileJob& job, FileStatus status, std::int64_t bytes, std::int64_t ms);
  void serve();
};

void BulkRun::State::addEntries() {
  const NamingCounters& counters = namingCounters();
  firstCounter = counters.fileCounter;
  int place = 0;
  for (const auto& [input, relative] : plan.inputs) {
    Entry e;
    e.input = input;
    e.relativeFolder = options.besideInputs ? "" : relative;
    e.place = ++place;
    e.fileCounter = counters.fileCounter + place - 1;
    e.randomNumber = place == 1 ? counters.randomNumber : randomNumber(1, 99999);
    if (options.besideInputs) {
      e.planFolder = withTrailingSlash(folderPart(input));
      auto [at, added] = besidePlans.try_emplace(e.planFolder, plan);
      if (added) at->second.outputFolder = e.planFolder;
    }
    e.wanted = e.given = outputName(planOf(e), jobOf(e));
    entries.push_back(std::move(e));
  }
}

// Only names known before reading can be separated now; the others are
// claimed as the files reach their save.
void BulkRun::State::separateCollisions() {
  fixedNames = namesBeforeReading(plan.settings.filenameMask);
  if (!fixedNames) return;
  std::vector<PlannedOutput> outputs;
  for (const Entry& e : entries) outputs.push_back({e.input, e.wanted});
  collisions = separateCollidingOutputs(outputs);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i].given = outputs[i].output;
    owners[entries[i].given] = entries[i].place;
  }
}

// A name found only at the save: the first file to reach it keeps it, a
// later one takes the lowest free number. Called under claimLock.
std::string BulkRun::State::claimLate(const FileJob& job) {
  const std::string& wanted = job.outputPath;
  auto owner = owners.find(wanted);
  if (owner == owners.end() || owner->second == job.place) return wanted;
  int n = 1;
  while (owners.count(numberedPath(wanted, n))) ++n;
  OutputCollision collision{entries[owner->second - 1].input, job.inputPath, wanted, numberedPath(wanted, n)};
  if (events && events->collision) events->collision(collision);
  return collision.givenOutput;
}

// The input of the run, its own included, that a file at `path` is; nullptr
// for none.
const std::string* BulkRun::State::inputAt(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return nullptr;
  std::call_once(inputFilesMade, [this] {
    for (const Entry& e : entries) {
      struct stat input;
      if (stat(e.input.c_str(), &input) == 0) inputFiles.emplace(std::pair{input.st_dev, input.st_ino}, e.input);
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

bool BulkRun::State::settle(FileJob& job) {
  ExistsDecision decision;
  {
    std::lock_guard<std::mutex> guard(claimLock);
    const Entry& e = entries[static_cast<std::size_t>(job.place - 1)];
    const std::string base = job.outputPath == e.wanted ? e.given : claimLate(job);
    decision = decideExisting(options.exists, base, [&](const std::string& path) {
      return ownedByOther(path, job.place) || fileExists(path);
    });
    owners[decision.path] = job.place;
    // Kept only where a file another run puts there is met again (retake).
    if (plan.outputTaken) bases[job.place] = base;
  }
  decision = sparingInputs(std::move(decision));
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
    decision = decideExisting(options.exists, bases[job.place], [&](const std::string& path) {
      return ownedByOther(path, job.place) || fileExists(path);
    });
    owners[decision.path] = job.place;
  }
  return apply(job, decision);
}

void BulkRun::State::finish(const FileJob& job, FileStatus status, std::int64_t bytes, std::int64_t ms) {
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
  if (events && events->finished) events->finished(FileOutcome{job, status, bytes, ms});
}

// A file whose output exists is skipped before it is read, when its name
// does not wait for the picture.
void BulkRun::State::runEntry(const Entry& e) {
  const auto start = std::chrono::steady_clock::now();
  FileJob job = jobOf(e);
  if (options.exists == ExistsPolicy::Skip && fixedNames) {
    const ExistsDecision decision = decideExisting(ExistsPolicy::Skip, e.given, fileExists);
    if (decision.action == ExistsAction::Skip) {
      // A skipping run clears what killed runs left, as a writing one does.
      cleanFolderOnce(folderPart(e.given), planOf(e).outputFolder);
      apply(job, decision);
      return finish(job, FileStatus::Skipped, -1, 0);
    }
  }
  const std::int64_t estimate = fileWorkingSetBytes(plan.settings, e.input);
  if (!gate.admit(estimate)) return;
  if (events && events->started) events->started(job);
  job = convertFile(planOf(e), std::move(job));
  gate.release(estimate);
  std::int64_t bytes = -1;
  if (job.converted) {
    stampOutput(plan.settings, job);
    bytes = fileSize(job.outputPath);
  }
  const FileStatus status = job.converted ? FileStatus::Converted
                            : job.skipped ? FileStatus::Skipped
                                          : FileStatus::Failed;
  finish(job, status, bytes, millisecondsSince(start));
}

// A worker that has finished a file passes the pause gate before it takes
// the next: no file starts while the stop question is open.
void BulkRun::State::serve() {
  for (bool first = true;; first = false) {
    if (!first) passPauseGate();
    if (stopping.load(std::memory_order_acquire)) return;
    const std::size_t i = next.fetch_add(1);
    if (i >= entries.size()) return;
    runEntry(entries[i]);
  }
}

BulkOptions machinePoolOptions() {
  BulkOptions options;
  options.jobs = poolProcessorCount();
  options.memoryBudget = defaultMemoryBudget(availableMemoryBytes(), kFallbackBudget);
  return options;
}

BulkRun::BulkRun(const RunPlan& plan, const BulkOptions& options) : state_(std::make_unique<State>(plan, options)) {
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
  std::map<std::string, int> reserved = state_->owners;
  std::vector<PlannedFile> rows;
  for (const Entry& e : state_->entries) {
    ExistsDecision decision = decideExisting(state_->options.exists, e.given, [&](const std::string& path) {
      auto owner = reserved.find(path);
      return (owner != reserved.end() && owner->second != e.place) || fileExists(path);
    });
    decision = state_->sparingInputs(std::move(decision));
    reserved[decision.path] = e.place;
    const bool replaces = decision.action == ExistsAction::Write && fileExists(decision.path);
    rows.push_back({e.input, decision.path, decision.action, replaces, decision.reason});
  }
  return rows;
}

const std::vector<OutputCollision>& BulkRun::collisions() const { return state_->collisions; }

BulkTotals BulkRun::run(const BulkEvents& events) {
  State& state = *state_;
  state.events = &events;
  initialiseImageLibrary();
  const std::size_t wanted = std::min<std::size_t>(std::max(1u, state.options.jobs), state.entries.size());
  std::vector<std::thread> helpers;
  for (std::size_t i = 1; i < wanted; ++i) {
    try {
      helpers.emplace_back([&state] { state.serve(); });
    } catch (const std::system_error&) {
      break;  // fewer workers only make the run slower
    }
  }
  state.serve();
  for (std::thread& helper : helpers) helper.join();
  // The names of the last durable saves go to the disk too.
  if (state.plan.settings.fsync) finishDurableSaves();
  NamingCounters& counters = namingCounters();
  counters.fileCounter = state.firstCounter + state.lastConvertedPlace;
  if (state.totals.converted > 0) counters.randomNumber = randomNumber(1, 99999);
  BulkTotals totals = state.totals;
  totals.notStarted = static_cast<int>(state.entries.size()) - state.finishedFiles;
  state.events = nullptr;
  return totals;
}

void BulkRun::stop() {
  state_->stopping.store(true, std::memory_order_release);
  state_->gate.stop();
}

}  // namespace tarvex
