#include "engine/run/watch_run.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "core/input_files.h"
#include "core/text.h"
#include "platform/folder_tree.h"
#include "platform/folder_watch.h"
#include "platform/paths.h"

namespace tarvex {

namespace {

// How long a quiet watch sleeps before it looks at the stop flag again.
constexpr int kIdleWaitMs = 200;
// A round starts at the latest when this many files wait, even in a burst.
constexpr std::size_t kMostFilesARound = 1000;
// Time stamps of coarse file systems lag; a listing looks this far back.
constexpr std::int64_t kClockSlackNs = 2'000'000'000;

bool isBitmapName(const std::string& name) {
  return !name.starts_with(".") && IsAcceptedExtension(toLowerAscii(extensionPart(name)));
}

}  // namespace

struct WatchRun::State {
  State(const RunPlan& p, const BulkOptions& o, Warn w) : plan(p), options(o), warn(std::move(w)) {}
  ~State() { closeFolderWatch(watch); }

  struct Folder {
    std::size_t root = 0;
    std::string relative;  // below the root: "" or ending in "/"
  };

  RunPlan plan;
  BulkOptions options;
  Warn warn;
  int watch = -1;
  std::vector<std::string> roots;  // ending in "/"
  std::map<int, Folder> folders;   // watch number -> folder
  InputList waiting;               // files for the next round -> relative folder
  int placesBefore = 0;            // files of the first pass and the rounds gone

  std::mutex lock;
  BulkRun* current = nullptr;
  std::atomic<bool> stopping{false};

  // Watches the folders of a tree and queues its files changed after
  // `since` (none without it); a file of `listed` only when it changed
  // clearly after.
  void watchTree(std::size_t root, const std::string& relative, std::optional<std::int64_t> since,
                 const InputList* listed = nullptr);
  void queue(const std::string& path, const std::string& relative);
  void handle(const FolderEvent& event, std::int64_t lastRead);
  BulkTotals convertRound(const BulkEvents& events, const std::function<void(int)>& round);
};

void WatchRun::State::queue(const std::string& path, const std::string& relative) {
  if (isBitmapName(fileNamePart(path)) && fileSize(path) > 0) waiting[path] = relative;
}

void WatchRun::State::watchTree(std::size_t root, const std::string& relative, std::optional<std::int64_t> since,
                                const InputList* listed) {
  const std::string top = roots[root] + relative;
  TreeListing listing = listFolderTree(top);
  std::string reason;
  for (const std::string& folder : listing.folders) {
    const int number = addFolderWatch(watch, top + folder, reason);
    if (number >= 0) folders[number] = {root, relative + folder};
    else if (warn)
      warn("the folder " + top + folder + " cannot be watched (" + reason + "): what arrives in it is not converted");
  }
  for (const std::string& unreadable : listing.unreadable)
    if (warn) warn("the folder " + unreadable + " cannot be opened: what arrives in it is not converted");
  if (!since) return;
  for (const TreeFile& file : listing.files) {
    const std::int64_t changed = fileChangeTime(file.path);
    const bool seen = listed && listed->count(file.path);
    if (changed < *since || (seen && changed <= *since + kClockSlackNs)) continue;
    // One still being written is queued by its closing, which the watch will see.
    if (isOpenForWriting(file.path)) continue;
    queue(file.path, relative + file.relativeFolder);
  }
}

void WatchRun::State::handle(const FolderEvent& event, std::int64_t lastRead) {
  if (event.change == FolderChange::Overflow) {
    for (std::size_t root = 0; root < roots.size(); ++root) watchTree(root, "", lastRead - kClockSlackNs);
    return;
  }
  auto folder = folders.find(event.folder);
  if (folder == folders.end()) return;
  const Folder where = folder->second;
  if (event.change == FolderChange::FolderGone) {
    // A folder moved within the trees comes back as a folder added.
    folders.erase(folder);
    removeFolderWatch(watch, event.folder);
  } else if (event.change == FolderChange::FolderAdded) {
    // Files may have come before its watch stood: the listing finds them.
    watchTree(where.root, where.relative + event.name + "/", 0);
  } else {
    queue(roots[where.root] + where.relative + event.name, where.relative);
  }
}

BulkTotals WatchRun::State::convertRound(const BulkEvents& events, const std::function<void(int)>& round) {
  RunPlan roundPlan = plan;
  roundPlan.inputs.swap(waiting);
  BulkRun bulk(roundPlan, options);
  if (round) round(static_cast<int>(bulk.shareSize()));
  {
    std::lock_guard<std::mutex> guard(lock);
    current = &bulk;
  }
  if (stopping.load()) bulk.stop();
  // The places go on from round to round, as in one list.
  BulkEvents counted = events;
  const int before = placesBefore;
  counted.finished = [&events, before](const FileOutcome& outcome) {
    FileJob job = outcome.job;
    job.place += before;
    if (events.finished) events.finished(FileOutcome{job, outcome.record});
  };
  const BulkTotals totals = bulk.run(counted);
  plan.naming = bulk.namingAfter();  // "%n%" goes on from round to round
  {
    std::lock_guard<std::mutex> guard(lock);
    current = nullptr;
  }
  placesBefore += static_cast<int>(roundPlan.inputs.size());
  return totals;
}

// The rounds' files are counted on after those of the first pass.
WatchRun::WatchRun(const RunPlan& plan, const BulkOptions& options, Warn warn)
    : state_(std::make_unique<State>(plan, options, std::move(warn))) {
  state_->placesBefore = static_cast<int>(plan.inputs.size());
  state_->plan.inputs.clear();
}

WatchRun::~WatchRun() = default;

std::string WatchRun::watchTrees(const std::vector<std::string>& roots) {
  State& s = *state_;
  std::string reason;
  s.watch = openFolderWatch(reason);
  if (s.watch < 0) return reason;
  for (const std::string& root : roots) {
    s.roots.push_back(withTrailingSlash(root));
    const int number = addFolderWatch(s.watch, s.roots.back(), reason);
    if (number < 0) return "the folder " + s.roots.back() + " cannot be watched: " + reason;
    s.watchTree(s.roots.size() - 1, "", std::nullopt);
  }
  return {};
}

void WatchRun::catchUp(std::int64_t since, const InputList& listed) {
  State& s = *state_;
  for (std::size_t root = 0; root < s.roots.size(); ++root) s.watchTree(root, "", since - kClockSlackNs, &listed);
}

BulkTotals WatchRun::run(const BulkEvents& events, const std::function<void(int)>& round) {
  State& s = *state_;
  BulkTotals all;
  std::vector<FolderEvent> changes;
  std::int64_t lastRead = wallClockNow();
  while (!s.stopping.load()) {
    const std::int64_t now = wallClockNow();
    changes.clear();
    if (!readFolderEvents(s.watch, s.waiting.empty() ? kIdleWaitMs : 0, changes)) break;
    for (const FolderEvent& change : changes) s.handle(change, lastRead);
    lastRead = now;
    // A round starts once the changes there are have been read.
    if (s.waiting.empty() || (!changes.empty() && s.waiting.size() < kMostFilesARound)) continue;
    const BulkTotals totals = s.convertRound(events, round);
    all.converted += totals.converted;
    all.skipped += totals.skipped;
    all.failed += totals.failed;
    all.notStarted += totals.notStarted;
  }
  return all;
}

void WatchRun::continueNaming(const NamingCounters& naming) { state_->plan.naming = naming; }

void WatchRun::stop() {
  State& s = *state_;
  s.stopping.store(true);
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.current) s.current->stop();
}

}  // namespace tarvex
