#include "engine/run/output_claims.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "core/random.h"
#include "core/text.h"
#include "engine/run/naming.h"
#include "platform/file_times.h"
#include "platform/paths.h"

namespace tarvex {

namespace {

void putNumber(std::vector<char>& bytes, std::size_t value) {
  for (; value >= 0x80; value >>= 7) bytes.push_back(static_cast<char>((value & 0x7F) | 0x80));
  bytes.push_back(static_cast<char>(value));
}

std::size_t takeNumber(const std::vector<char>& bytes, std::size_t& at) {
  std::size_t value = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(bytes[at++]);
    value |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return value;
  }
}

// FNV-1a, then a finaliser that spreads it over all 64 bits.
std::uint64_t pathHash(std::string_view path) {
  std::uint64_t h = shardHash(path);
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  return h ^ (h >> 33);
}

// "%rnd%" of a place, the same each time a list is walked: a dry run walks
// it twice.
int randomOfPlace(std::uint64_t seed, int place) {
  std::uint64_t z = seed + 0x9e3779b97f4a7c15ull * static_cast<std::uint64_t>(place);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return static_cast<int>((z ^ (z >> 31)) % 99999) + 1;
}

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

std::string clashWarning(const std::string& kept, const std::string& renamed, const std::string& wanted,
                         const std::string& written) {
  return collisionWarning(OutputCollision{kept, renamed, wanted, written});
}

}  // namespace

std::uint32_t PathArena::add(std::string_view path) {
  std::size_t shared = 0;
  if (count_ % kBlock == 0) {
    blocks_.push_back(bytes_.size());
  } else {
    const std::size_t most = std::min(path.size(), last_.size());
    while (shared < most && path[shared] == last_[shared]) ++shared;
  }
  putNumber(bytes_, shared);
  putNumber(bytes_, path.size() - shared);
  bytes_.insert(bytes_.end(), path.begin() + static_cast<std::ptrdiff_t>(shared), path.end());
  last_.assign(path);
  return count_++;
}

std::string PathArena::at(std::uint32_t index) const {
  std::size_t at = blocks_[index / kBlock];
  std::string path;
  for (std::uint32_t i = index - index % kBlock; i <= index; ++i) {
    const std::size_t shared = takeNumber(bytes_, at);
    const std::size_t rest = takeNumber(bytes_, at);
    path.resize(shared);
    path.append(bytes_.data() + at, rest);
    at += rest;
  }
  return path;
}

// A slot holds the hash's upper half, which also places it: the table
// grows without reading a name again.
std::int64_t NameTable::find(std::string_view path) const {
  if (slots_.empty()) return -1;
  const std::uint64_t tag = pathHash(path) >> 32;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = tag & mask;; i = (i + 1) & mask) {
    const std::uint64_t slot = slots_[i];
    if (slot == 0) return -1;
    const auto index = static_cast<std::uint32_t>(slot & 0xFFFFFFFFu) - 1;
    if ((slot >> 32) == tag && names_.at(index) == path) return index;
  }
}

void NameTable::grow() {
  std::vector<std::uint64_t> old(std::max<std::size_t>(64, slots_.size() * 2), 0);
  old.swap(slots_);
  for (std::uint64_t slot : old)
    if (slot != 0) put(slot >> 32, static_cast<std::uint32_t>(slot & 0xFFFFFFFFu) - 1);
}

void NameTable::put(std::uint64_t tag, std::uint32_t index) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = tag & mask;
  while (slots_[i] != 0) i = (i + 1) & mask;
  slots_[i] = tag << 32 | (index + 1);
}

int NameTable::ownerOf(std::string_view path) const {
  const std::int64_t index = find(path);
  return index < 0 ? 0 : places_[static_cast<std::size_t>(index)];
}

std::string NameTable::ownerInput(std::string_view path) const {
  const std::int64_t index = find(path);
  return index < 0 ? std::string() : inputs_.at(static_cast<std::uint32_t>(index));
}

void NameTable::claim(std::string_view path, int place, std::string_view input) {
  if (find(path) >= 0) return;
  // At most seven slots in ten are used, so a search ends soon.
  if ((names_.size() + 1) * 10 > slots_.size() * 7) grow();
  const std::uint32_t index = names_.add(path);
  inputs_.add(input);
  places_.push_back(place);
  put(pathHash(path) >> 32, index);
}

FileJob ClaimedFile::job() const {
  FileJob job;
  job.inputPath = input;
  job.relativeFolder = relativeFolder;
  job.place = place;
  job.fileCounter = fileCounter;
  job.randomNumber = randomNumber;
  return job;
}

OutputClaims::OutputClaims(std::shared_ptr<const RunPlan> plan, const ClaimOptions& options, Reopen reopen)
    : plan_(std::move(plan)), options_(options), reopen_(std::move(reopen)) {
  fixedNames_ = namesBeforeReading(plan_->settings.filenameMask);
  seed_ = static_cast<std::uint64_t>(randomNumber(1, 0x7FFFFFFF)) << 31 ^ static_cast<std::uint64_t>(randomNumber(1, 0x7FFFFFFF));
}

// The file's plan, counters and first name. Each folder beside the inputs
// has a plan of its own; the walk keeps to one folder at a time, so only the
// last is kept here.
void OutputClaims::placeFile(ListedFile listed, int place, ClaimedFile& file) {
  static const std::string kStraightIn;
  file = ClaimedFile{};
  file.place = place;
  file.fileCounter = plan_->naming.fileCounter + file.place - 1;
  file.randomNumber = file.place == 1 ? plan_->naming.randomNumber : randomOfPlace(seed_, file.place);
  file.inShare = inShard(options_.shard, listed.relativeFolder + fileNamePart(listed.path));
  file.plan = plan_;
  if (options_.besideInputs) {
    const std::string folder = withTrailingSlash(folderPart(listed.path));
    if (!besidePlan_ || folder != besideFolder_) {
      auto beside = std::make_shared<RunPlan>(*plan_);
      beside->outputFolder = folder;
      besidePlan_ = std::move(beside);
      besideFolder_ = folder;
    }
    file.plan = besidePlan_;
    listed.relativeFolder = kStraightIn;
  }
  file.input = std::move(listed.path);
  file.relativeFolder = std::move(listed.relativeFolder);
  file.given = outputName(*file.plan, file.job());
}

bool OutputClaims::arrive(ListedFile listed, ClaimedFile& file) {
  placeFile(std::move(listed), ++listed_, file);
  // Names found only at the save are claimed there.
  if (!fixedNames_) return true;
  std::lock_guard<std::mutex> guard(lock_);
  if (owners_.ownerOf(file.given) != 0) {
    file.wanted = std::move(file.given);
    file.keptBy = owners_.ownerInput(file.wanted);
    held_.push_back(file);
    return false;
  }
  owners_.claim(file.given, file.place, file.input);
  if (options_.exists != ExistsPolicy::Rename || !fileExists(file.given)) return true;
  held_.push_back(file);
  return false;
}

// A clash takes the lowest " (n)" that no file of the list asks for and no
// earlier clash took.
void OutputClaims::endWalk() {
  std::lock_guard<std::mutex> guard(lock_);
  walkEnded_ = true;
  for (ClaimedFile& file : held_) {
    if (file.wanted.empty()) continue;
    for (int n = 1;; ++n) {
      file.given = numberedPath(file.wanted, n);
      if (owners_.ownerOf(file.given) == 0) break;
    }
    owners_.claim(file.given, file.place, file.input);
  }
}

bool OutputClaims::takeHeld(ClaimedFile& file) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!walkEnded_ || held_.empty()) return false;
  file = std::move(held_.front());
  held_.pop_front();
  return true;
}

// What --exists decides for the output at `path` of the file at `place`:
// a path is taken when another file of the run has it or a file is there.
// Called under lock_.
ExistsDecision OutputClaims::decide(int place, const std::string& input, const std::string& path) const {
  return decideExisting(
      options_.exists, path,
      [&](const std::string& p) {
        const int owner = owners_.ownerOf(p);
        return (owner != 0 && owner != place) || fileExists(p);
      },
      [&](const std::string& output) { return olderThanInput(output, input); });
}

bool OutputClaims::skipsEarly(const ClaimedFile& file, ExistsDecision& decision) const {
  const ExistsPolicy policy = options_.exists;
  if ((policy != ExistsPolicy::Skip && policy != ExistsPolicy::Update) || !fixedNames_) return false;
  decision = decideExisting(policy, file.given, fileExists,
                            [&](const std::string& output) { return olderThanInput(output, file.input); });
  return decision.action == ExistsAction::Skip;
}

// Every input of the run by what it is on the disk, walked once when first
// asked: an input later in the list counts as well as one before.
std::string OutputClaims::inputAt(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "";
  std::call_once(identitiesMade_, [this] {
    std::unique_ptr<FileStream> walk = reopen_();
    ListedFile listed;
    while (walk && walk->next(listed)) {
      struct stat input;
      if (stat(listed.path.c_str(), &input) != 0) continue;
      identities_.push_back({static_cast<std::uint64_t>(input.st_dev), static_cast<std::uint64_t>(input.st_ino),
                             identityInputs_.add(listed.path)});
    }
    std::stable_sort(identities_.begin(), identities_.end(), [](const Identity& a, const Identity& b) {
      return a.device != b.device ? a.device < b.device : a.inode < b.inode;
    });
  });
  const Identity wanted{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0};
  auto at = std::lower_bound(identities_.begin(), identities_.end(), wanted, [](const Identity& a, const Identity& b) {
    return a.device != b.device ? a.device < b.device : a.inode < b.inode;
  });
  if (at == identities_.end() || at->device != wanted.device || at->inode != wanted.inode) return "";
  return identityInputs_.at(at->index);
}

// No output lands on an input of the run, whatever the policy. Skip, rename
// and fail write only where nothing is, so no input can be there.
ExistsDecision OutputClaims::sparingInputs(ExistsDecision decision) {
  const ExistsPolicy policy = options_.exists;
  const bool onlyWhereFree = policy == ExistsPolicy::Skip || policy == ExistsPolicy::Rename || policy == ExistsPolicy::Fail;
  if (decision.action != ExistsAction::Write || onlyWhereFree) return decision;
  const std::string input = inputAt(decision.path);
  if (input.empty()) return decision;
  return {ExistsAction::Fail, decision.path, "the output " + decision.path + " would replace the input " + input};
}

PlannedFile OutputClaims::plannedRow(const ClaimedFile& file) {
  ExistsDecision decision;
  {
    std::lock_guard<std::mutex> guard(lock_);
    decision = decide(file.place, file.input, file.given);
    // A decision keeps its planned path or takes one nobody has.
    owners_.claim(decision.path, file.place, file.input);
  }
  decision = sparingInputs(std::move(decision));
  const bool write = decision.action == ExistsAction::Write;
  PlannedFile row{file.input, decision.path, decision.action, write && fileExists(decision.path), decision.reason, {}};
  if (write && !file.keptBy.empty()) row.warnings.push_back(clashWarning(file.keptBy, file.input, file.wanted, decision.path));
  return row;
}

void OutputClaims::open(const ClaimedFile& file) {
  Flight& flight = flightOf(file.place);
  std::lock_guard<std::mutex> guard(flight.lock);
  flight.claims[file.place].file = file;
}

void OutputClaims::close(int place) {
  Flight& flight = flightOf(place);
  std::lock_guard<std::mutex> guard(flight.lock);
  flight.claims.erase(place);
}

// Only the file's own worker reads and writes its claim; the lock guards
// the map.
OutputClaims::Claim& OutputClaims::claimOf(int place) {
  Flight& flight = flightOf(place);
  std::lock_guard<std::mutex> guard(flight.lock);
  return flight.claims[place];
}

// A name found only at the save: the first file to reach it keeps it, a
// later one takes the lowest free number and `keptBy` names the first.
// Called under lock_.
std::string OutputClaims::claimLate(const FileJob& job, std::string& keptBy) {
  const std::string& wanted = job.outputPath;
  const int owner = owners_.ownerOf(wanted);
  if (owner == 0 || owner == job.place) return wanted;
  int n = 1;
  while (owners_.ownerOf(numberedPath(wanted, n)) != 0) ++n;
  keptBy = owners_.ownerInput(wanted);
  return numberedPath(wanted, n);
}

bool OutputClaims::apply(FileJob& job, const ExistsDecision& decision) const {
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
void OutputClaims::warnOfClash(FileJob& job, Claim& claim, const std::string& written) {
  if (claim.keptBy.empty()) return;
  if (!claim.warned.empty()) std::erase(job.warnings, claim.warned);
  claim.warned = clashWarning(claim.keptBy, job.inputPath, claim.wanted, written);
  job.warnings.push_back(claim.warned);
}

bool OutputClaims::settle(FileJob& job) {
  Claim& claim = claimOf(job.place);
  const ClaimedFile& file = claim.file;
  claim.wanted = job.outputPath;
  const bool planned = fixedNames_ && claim.wanted == file.maskName();
  if (planned) claim.keptBy = file.keptBy;
  ExistsDecision decision;
  if (planned && options_.exists == ExistsPolicy::Overwrite) {
    // Its name is the file's since it came, and overwriting asks no one.
    claim.base = file.given;
    decision = {ExistsAction::Write, claim.base, ""};
  } else {
    std::lock_guard<std::mutex> guard(lock_);
    claim.base = planned ? file.given : claimLate(job, claim.keptBy);
    decision = decide(job.place, job.inputPath, claim.base);
    owners_.claim(decision.path, job.place, job.inputPath);
  }
  decision = sparingInputs(std::move(decision));
  if (decision.action == ExistsAction::Write) warnOfClash(job, claim, decision.path);
  return apply(job, decision);
}

// Another run put a file at the settled path after this one chose it: the
// policy meets that file as it would have at the plan.
bool OutputClaims::retake(FileJob& job) {
  Claim& claim = claimOf(job.place);
  ExistsDecision decision;
  {
    std::lock_guard<std::mutex> guard(lock_);
    decision = decide(job.place, job.inputPath, claim.base);
    owners_.claim(decision.path, job.place, job.inputPath);
  }
  if (decision.action == ExistsAction::Write) warnOfClash(job, claim, decision.path);
  return apply(job, decision);
}

}  // namespace tarvex
