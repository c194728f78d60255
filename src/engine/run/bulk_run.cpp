#include "engine/run/bulk_run.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <algorithm>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/random.h"
#include "engine/run/memory_budget.h"
#include "engine/pipeline.h"
#include "engine/run/run.h"
#include "engine/run/worker.h"
#include "engine/run/working_set.h"
#include "platform/paths.h"
#include "platform/processors.h"
#include "platform/replacement_file.h"
#include "platform/resource_limits.h"

namespace tarvex {

namespace {

// The budget when the memory available cannot be read.
constexpr std::int64_t kFallbackBudget = std::int64_t{1} << 30;
// How often the allocator's free pages go back to the system: after files
// whose pictures (at four bytes a pixel) sum to this, so a run of small
// files does not trim, and fault the pages in again, after every few.
constexpr std::int64_t kBytesBetweenReleases = std::int64_t{64} << 20;
// How far the walk may run ahead of the workers: the files named and
// waiting for one, a few hundred bytes each.
constexpr std::size_t kFilesAhead = 1024;
// The files the walk names at a time, and the most a worker takes at once.
constexpr std::size_t kWalkBatch = 32;
constexpr std::size_t kWorkerBatch = 8;
// How often the walk tells how many files it has found.
constexpr std::size_t kFilesBetweenCounts = 16;

// The entries of a list held in memory, as a stream.
class HeldListStream : public FileStream {
 public:
  explicit HeldListStream(const InputList& list) : list_(list), at_(list.begin()) {}
  bool next(ListedFile& file) override {
    if (at_ == list_.end()) return false;
    file = {at_->first, at_->second};
    ++at_;
    return true;
  }

 private:
  const InputList& list_;
  InputList::const_iterator at_;
};

std::int64_t millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

struct BulkRun::State {
  State(RunPlan base, InputFeed inputs, const BulkOptions& o)
      : plan(std::make_shared<RunPlan>(std::move(base))),
        options(o),
        feed(std::move(inputs)),
        gate(o.memoryBudget > 0 ? o.memoryBudget : LLONG_MAX),
        run(o.pauseGate) {
    held.swap(plan->inputs);
    if (!feed) feed = [this]() -> std::unique_ptr<FileStream> { return std::make_unique<HeldListStream>(held); };
    plan->createsFolders = o.createFolders;
    plan->settleOutput = [this](FileJob& job) { return settle(job); };
    // Only overwriting replaces what another run wrote meanwhile.
    if (o.exists != ExistsPolicy::Overwrite) plan->outputTaken = [this](FileJob& job) { return claims->retake(job); };
    claims = std::make_unique<OutputClaims>(plan, ClaimOptions{o.exists, o.besideInputs, o.shard}, feed);
  }

  std::shared_ptr<RunPlan> plan;  // without its inputs, which the feed gives
  BulkOptions options;
  InputFeed feed;
  InputList held;  // the list of a plan that brought one, which a feed of none walks
  std::unique_ptr<OutputClaims> claims;

  std::mutex walkLock;  // guards the walks and the claims' walk
  std::unique_ptr<FileStream> walk;
  bool walkDone = false;
  // A list named whole before its files run is walked a second time, its
  // held files coming back at their places with the names the first gave.
  bool listedWhole = false;
  std::unique_ptr<FileStream> again;
  std::vector<ClaimedFile> named;
  std::size_t nextNamed = 0;
  int placeAgain = 0;
  bool againDone = true;

  // The walk on a thread of its own, so no worker waits while a folder is
  // listed: the files it names wait in `ahead` for a worker.
  std::mutex aheadLock;  // guards ahead and walkEnded
  std::condition_variable fileReady, roomFree;
  std::deque<ClaimedFile> ahead;
  bool walkEnded = false;
  bool walking = false;  // the walk's thread is there
  std::atomic<std::size_t> shareListed{0};
  const BulkEvents* events = nullptr;

  AdmissionGate gate;
  Run run;  // the pause gate and the stop flag the files share

  std::mutex finishLock;
  BulkTotals totals;
  int finishedFiles = 0;
  std::int64_t picturesSinceRelease = 0;  // bytes of the files finished since the last release
  int lastConvertedPlace = 0;
  NamingCounters namingAfter;  // what the next run of the front end starts from

  bool nextFile(ClaimedFile& file, std::deque<ClaimedFile>& mine);
  void walkAhead();
  bool takeAhead(std::deque<ClaimedFile>& mine);
  void wake();
  bool nextListed(ClaimedFile& file);
  bool walkOn(ClaimedFile& file);
  void listWhole();
  void startAgain();
  bool walkAgain(ClaimedFile& file);
  void listed(bool complete);
  bool settle(FileJob& job);
  void runFile(const ClaimedFile& file);
  void finish(const FileJob& job, FileStatus status, std::int64_t bytes, std::int64_t ms, std::int64_t picture = 0);
  void serve();
};

void BulkRun::State::listed(bool complete) {
  if (events && events->listed) events->listed(shareListed.load(), complete);
}

// The next file of the walk that starts now, in list order; once the walk
// is over, the files that waited for it. Called under walkLock.
bool BulkRun::State::nextListed(ClaimedFile& file) {
  if (walkOn(file)) return true;
  while (claims->takeHeld(file))
    if (file.inShare) return true;
  return false;
}

// The walk's next file of the share that starts now; false once the walk
// is over. Called under walkLock.
bool BulkRun::State::walkOn(ClaimedFile& file) {
  if (!walk && !walkDone) walk = feed();
  ListedFile entry;
  while (!walkDone) {
    if (!walk || !walk->next(entry)) {
      walk.reset();
      walkDone = true;
      claims->endWalk();
      listed(true);
      break;
    }
    const bool now = claims->arrive(std::move(entry), file);
    if (!file.inShare) continue;
    // The count goes out now and then: a line drawn ten times a second needs no more.
    if (shareListed.fetch_add(1) % kFilesBetweenCounts == 0) listed(false);
    if (now) return true;
  }
  return false;
}

// The walk's thread: each file of the share as it is named, then the files
// that waited for the end of the walk.
void BulkRun::State::walkAhead() {
  std::vector<ClaimedFile> batch;
  for (bool more = true; more;) {
    {
      std::lock_guard<std::mutex> guard(walkLock);
      ClaimedFile file;
      while (batch.size() < kWalkBatch && (more = nextListed(file))) batch.push_back(std::move(file));
    }
    std::unique_lock<std::mutex> lock(aheadLock);
    roomFree.wait(lock, [this] { return ahead.size() < kFilesAhead || run.stopping(); });
    if (run.stopping()) break;
    for (ClaimedFile& file : batch) ahead.push_back(std::move(file));
    batch.clear();
    fileReady.notify_all();
  }
  std::lock_guard<std::mutex> guard(aheadLock);
  walkEnded = true;
  fileReady.notify_all();
}

// A worker takes a few files at once while many wait, so the workers and
// the walk seldom meet at the lock; no more than an eighth of its share of
// those waiting, so that near the end no worker holds files the others
// could be converting.
bool BulkRun::State::takeAhead(std::deque<ClaimedFile>& mine) {
  std::unique_lock<std::mutex> lock(aheadLock);
  fileReady.wait(lock, [this] { return !ahead.empty() || walkEnded || run.stopping(); });
  if (ahead.empty() || run.stopping()) return false;
  const bool full = ahead.size() >= kFilesAhead;
  const std::size_t share = ahead.size() / (std::max(1u, options.jobs) * 8);
  for (std::size_t n = std::clamp<std::size_t>(share, 1, kWorkerBatch); n > 0; --n) {
    mine.push_back(std::move(ahead.front()));
    ahead.pop_front();
  }
  if (full) roomFree.notify_one();
  return true;
}

void BulkRun::State::wake() {
  std::lock_guard<std::mutex> guard(aheadLock);
  fileReady.notify_all();
  roomFree.notify_all();
}

bool BulkRun::State::nextFile(ClaimedFile& file, std::deque<ClaimedFile>& mine) {
  if (walking) {
    if (mine.empty() && !takeAhead(mine)) return false;
    file = std::move(mine.front());
    mine.pop_front();
    return true;
  }
  std::lock_guard<std::mutex> guard(walkLock);
  if (!listedWhole) return nextListed(file);
  while (walkAgain(file))
    if (file.inShare) return true;
  return false;
}

// Called under walkLock.
void BulkRun::State::listWhole() {
  if (listedWhole) return;
  ClaimedFile file;
  while (walkOn(file)) {
  }
  for (ClaimedFile held; claims->takeHeld(held);) named.push_back(std::move(held));
  listedWhole = true;
}

// Called under walkLock.
void BulkRun::State::startAgain() {
  again = feed();
  placeAgain = 0;
  nextNamed = 0;
  againDone = false;
}

// The next file of the second walk, of any share. Called under walkLock.
bool BulkRun::State::walkAgain(ClaimedFile& file) {
  ListedFile entry;
  if (againDone || !again || !again->next(entry)) {
    again.reset();
    againDone = true;
    return false;
  }
  placeAgain += 1;
  if (nextNamed < named.size() && named[nextNamed].place == placeAgain) file = named[nextNamed++];
  else claims->replay(std::move(entry), placeAgain, file);
  return true;
}

bool BulkRun::State::settle(FileJob& job) {
  if (!claims->settle(job)) return false;
  const std::string folder = folderPart(job.outputPath);
  const std::string outputFolder = options.besideInputs ? withTrailingSlash(folderPart(job.inputPath)) : plan->outputFolder;
  if (!options.createFolders || createFoldersBeneath(outputFolder, withTrailingSlash(folder))) return true;
  // openat2 says EXDEV, the walk without it ELOOP, for a link leading out.
  const bool outside = errno == EXDEV || errno == ELOOP;
  noteFailure(job, "its folder " + folder + (outside ? " leads outside the output folder" : " cannot be created"));
  return false;
}

void BulkRun::State::finish(const FileJob& job, FileStatus status, std::int64_t bytes, std::int64_t ms,
                             std::int64_t picture) {
  FileOutcome outcome{job, recordOf(job, status, bytes, ms)};
  std::lock_guard<std::mutex> guard(finishLock);
  finishedFiles += 1;
  picturesSinceRelease += picture;
  if (picturesSinceRelease >= kBytesBetweenReleases) {
    picturesSinceRelease = 0;
    releaseFreeMemory();
  }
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
void BulkRun::State::runFile(const ClaimedFile& file) {
  const auto start = std::chrono::steady_clock::now();
  FileJob job = file.job();
  if (ExistsDecision decision; claims->skipsEarly(file, decision)) {
    // A skipping run clears what killed runs left, as a writing one does.
    cleanFolderOnce(folderPart(file.given), file.plan->outputFolder);
    job.outputPath = decision.path;
    job.skipped = true;
    job.skipReason = decision.reason;
    return finish(job, FileStatus::Skipped, -1, 0);
  }
  const WorkingSet estimate = fileWorkingSet(plan->settings, job);
  if (!gate.admit(estimate.bytes, estimate.bandShare)) return;
  if (options.memoryBudget > 0 && estimate.bytes > options.memoryBudget && events && events->overBudget) {
    std::lock_guard<std::mutex> guard(finishLock);
    events->overBudget(job, estimate.bytes, options.memoryBudget);
  }
  if (events && events->started) events->started(job);
  claims->open(file);
  job = convertFile(*file.plan, std::move(job), run);
  claims->close(file.place);
  gate.release(estimate.bytes, estimate.bandShare);
  const std::int64_t bytes = job.converted ? fileSize(job.outputPath) : -1;
  const FileStatus status = job.converted ? FileStatus::Converted
                            : job.skipped ? FileStatus::Skipped
                                          : FileStatus::Failed;
  finish(job, status, bytes, millisecondsSince(start), job.inputPixels * 4);
}

// A worker that has finished a file passes the pause gate before it takes
// the next: no file starts while the stop question is open.
void BulkRun::State::serve() {
  std::deque<ClaimedFile> mine;  // taken from the walk, in list order
  for (bool first = true;; first = false) {
    if (!first) run.gate().pass();
    if (run.stopping()) return;
    ClaimedFile file;
    if (!nextFile(file, mine)) return;
    runFile(file);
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

// A list held in memory is named whole before the first file, so its size
// is known from the start.
BulkRun::BulkRun(RunPlan plan, const BulkOptions& options) : BulkRun(std::move(plan), InputFeed(), options) {
  listAll();
}

BulkRun::BulkRun(RunPlan plan, InputFeed feed, const BulkOptions& options)
    : state_(std::make_unique<State>(std::move(plan), std::move(feed), options)) {
  state_->namingAfter = state_->plan->naming;
}

BulkRun::~BulkRun() = default;

void BulkRun::listAll() {
  std::lock_guard<std::mutex> guard(state_->walkLock);
  state_->listWhole();
}

std::vector<PlannedFile> BulkRun::planned() {
  std::vector<PlannedFile> rows;
  eachPlanned([&rows](const PlannedFile& row) { rows.push_back(row); });
  return rows;
}

void BulkRun::eachPlanned(const std::function<void(const PlannedFile&)>& row) {
  State& state = *state_;
  std::lock_guard<std::mutex> guard(state.walkLock);
  state.listWhole();
  state.startAgain();
  for (ClaimedFile file; state.walkAgain(file);) {
    // A file of another share still takes the name its decision moves to.
    PlannedFile planned = state.claims->plannedRow(file);
    if (file.inShare) row(planned);
  }
}

std::size_t BulkRun::shareSize() const { return state_->shareListed.load(); }

bool BulkRun::namesOutputsUpFront() const { return state_->claims->fixedNames(); }

NamingCounters BulkRun::namingAfter() const { return state_->namingAfter; }

BulkTotals BulkRun::run(const BulkEvents& events) {
  State& state = *state_;
  state.events = &events;
  if (state.listedWhole) state.startAgain();
  initialiseImageLibrary();
  std::size_t wanted = std::max(1u, state.options.jobs);
  if (state.listedWhole) wanted = std::min(wanted, state.shareListed.load());
  std::thread walker;
  if (!state.listedWhole) {
    try {
      walker = std::thread([&state] { state.walkAhead(); });
      state.walking = true;
    } catch (const std::system_error&) {
      // The workers walk in turn.
    }
  }
  // The workers are threads of the run's pool, which its files' bands share.
  state.run.pool().runFiles(static_cast<unsigned>(wanted), [&state] { state.serve(); });
  if (walker.joinable()) {
    state.wake();  // a stop leaves the walk waiting for room
    walker.join();
  }
  // The names of the last durable saves go to the disk too.
  if (state.plan->settings.fsync) finishDurableSaves();
  NamingCounters& counters = state.namingAfter;
  counters = state.plan->naming;
  counters.fileCounter = state.plan->naming.fileCounter + state.lastConvertedPlace;
  if (state.totals.converted > 0) counters.randomNumber = randomNumber(1, 99999);
  BulkTotals totals = state.totals;
  totals.notStarted = static_cast<int>(state.shareListed.load()) - state.finishedFiles;
  state.events = nullptr;
  return totals;
}

void BulkRun::stop() {
  state_->run.stop();
  state_->gate.stop();
  state_->wake();
}

}  // namespace tarvex
