#include "cli/console_batch.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cli/joblog.h"
#include "cli/keywords.h"
#include "cli/notices.h"
#include "cli/options.h"
#include "core/formats.h"
#include "core/input_gathering.h"
#include "core/json_lines.h"
#include "core/progress_line.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/text.h"
#include "engine/bmp/bitmap_reader.h"
#include "engine/bulk_run.h"
#include "engine/draw_module.h"
#include "engine/memory_budget.h"
#include "engine/naming.h"
#include "engine/run_plan.h"
#include "engine/watch_run.h"
#include "i18n/catalogue.h"
#include "platform/atomic_file.h"
#include "platform/console.h"
#include "platform/folder_tree.h"
#include "platform/folder_watch.h"
#include "platform/paths.h"
#include "platform/stop_signals.h"
#include "platform/terminal.h"

namespace tarvex {

namespace {

using S = ConversionSettings;

// What the console shows while the files of a run finish: the debug lines,
// each failed file's reason, the JSON lines and the progress line.
class RunDisplay {
 public:
  // `total` counts the inputs that added nothing, which are `failed` already.
  RunDisplay(bool quiet, bool debug, const BatchRequest& request, int total, int failed, Joblog* joblog = nullptr)
      : quiet_(quiet), debug_(debug), json_(request.json), joblog_(joblog), start_(std::chrono::steady_clock::now()) {
    counts_.total = total;
    counts_.done = failed;
    counts_.failed = failed;
    if (showsProgress(request.progress, standardErrorIsTerminal(), quiet))
      progress_.emplace(writeErrorText, [this] { return seconds(); }, standardErrorColumns());
  }

  BulkEvents events() {
    BulkEvents events;
    events.started = [this](const FileJob& job) {
      if (debug_) writeLine("Processing: " + job.inputPath);
    };
    events.finished = [this](const FileOutcome& outcome) { finished(outcome); };
    events.overBudget = [this](const FileJob& job, std::int64_t estimate, std::int64_t budget) {
      errorLine("tarvex: warning: " + overBudgetWarning(job.inputPath, estimate, budget));
    };
    return events;
  }

  // A round of a watch adds its files to the total.
  void addFiles(int files) { counts_.total += files; }

  // Clears the progress line before the closing lines.
  void end() {
    if (progress_) progress_->clear();
  }

  double seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

  // The first file that failed in the run, "FILE: REASON"; "" when none did.
  const std::string& firstFailure() const { return firstFailure_; }

 private:
  void finished(const FileOutcome& outcome) {
    const FileJob& job = outcome.job;
    for (const std::string& warning : job.warnings) errorLine("tarvex: warning: " + warning);
    if (outcome.status == FileStatus::Failed && !quiet_ && !job.failureReason.empty())
      errorLine("tarvex: " + job.inputPath + ": " + job.failureReason);
    // A file that fails before it is named shows the name made last.
    if (!job.outputPath.empty()) shownOutput_ = job.outputPath;
    if (debug_) {
      writeLine("Saving As: " + shownOutput_);
      writeLine(job.converted ? "OK" : "Not OK");
    }
    const FileRecord outcomeRecord = record(outcome);
    if (json_) writeLine(fileRecordJson(outcomeRecord));
    if (joblog_) joblog_->write(outcomeRecord, job.place);
    counts_.done += 1;
    if (outcome.status == FileStatus::Failed) {
      counts_.failed += 1;
      if (firstFailure_.empty()) firstFailure_ = job.inputPath + ": " + job.failureReason;
    }
    counts_.elapsedSeconds = seconds();
    if (progress_) progress_->update(counts_);
  }

  static FileRecord record(const FileOutcome& outcome) {
    const FileJob& job = outcome.job;
    return {job.inputPath,  job.outputPath,  outcome.status, job.skipped ? job.skipReason : job.failureReason,
            job.inputWidth, job.inputHeight, outcome.bytes,  outcome.ms, job.warnings};
  }

  void errorLine(const std::string& line) {
    if (progress_) progress_->printAbove(line);
    else writeErrorLine(line);
  }

  bool quiet_;
  bool debug_;
  bool json_;
  Joblog* joblog_;
  std::chrono::steady_clock::time_point start_;
  std::optional<ProgressLine> progress_;
  ProgressCounts counts_;
  std::string shownOutput_;
  std::string firstFailure_;
};

// The JSON line of an input that added no file.
std::string problemJson(const InputProblem& problem) {
  return fileRecordJson({problem.path, "", FileStatus::Failed, problem.reason, 0, 0, -1, 0, {}});
}

// One batch run: every check stops at its first problem with one "Error: " line.
class ConsoleBatch {
 public:
  ConsoleBatch(bool quiet, const BatchRequest& request)
      : quiet_(quiet), debug_(appState().runModeText == "DEBUG"), request_(request) {}

  BatchOutcome run() {
    // The decoder's own complaints belong in the debug listing, never on the terminal otherwise.
    if (debug_) setDecoderMessageSink([](std::string_view message) { writeLine(message); });
    status("General", "Preparing");
    if (!checkInput() || !checkOutputFolder() || !checkFormats()) return BatchOutcome::Error;
    listInputOptions();
    if (!checkOutputOptions() || !checkTransform() || !checkAdjustment()) return BatchOutcome::Error;
    listFrame();
    if (!checkWatermark()) return BatchOutcome::Error;
    listNaming();
    if (!checkListMask()) return BatchOutcome::Error;
    BatchOutcome outcome = convert();
    if (s_.doWatermark == 1) releaseWatermarkFont();
    return outcome;
  }

 private:
  // A progress line from the catalogue; a quiet run looks nothing up, nor
  // does a run whose standard output is JSON.
  void status(std::string_view group, std::string_view key, const std::string& s1 = {},
              const std::string& s2 = {}) const {
    if (!quiet_ && !request_.json) writeLine(FormatText(LookupText(group, key), s1, s2));
  }
  // A line every run prints; with --json it goes to standard error.
  void outcomeLine(std::string_view text) const {
    if (request_.json) writeErrorLine(text);
    else writeLine(text);
  }
  void debug(std::string_view label, const std::string& value) const {
    if (debug_) writeLine(std::string(label) + value);
  }
  // Lists the row of option `name` with its own label.
  void debugOption(std::string_view name) const {
    const OptionRow* row = findOption(name, kCommandLine);
    if (!row) row = findOption(name, kProfileFile);
    if (row) debug(row->label, optionValueText(*row, s_));
  }
  // The error line on standard output, its specifics on standard error.
  bool fail(std::string_view text, std::string_view reason) const {
    outcomeLine("Error: " + std::string(text));
    if (!reason.empty()) printReason(reason);
    return false;
  }

  // One bitmap file named alone is today's run of one file; anything else
  // (a folder, several paths, a list) is gathered into a list.
  bool singleFile() const {
    const std::vector<InputSource>& inputs = request_.inputs;
    return inputs.size() == 1 && inputs.front().kind == InputSourceKind::Path &&
           !isFolder(fullInputPath(inputs.front().text));
  }

  bool checkInput() {
    if (!singleFile()) return gatherList();
    AppState& app = appState();
    debug("Input: ", app.inputPath);
    if (!fileExists(app.inputPath))
      return fail("Invalid input file", "input " + absolutePath(app.inputPath) + " does not exist");
    if (extensionPart(app.inputPath).empty())
      return fail("Invalid input file", "input " + app.inputPath + " has no extension; bitmaps are read from ." +
                                            joinWords(formats().inputFileExtensions, ", .") + " files");
    // A bare or relative name is taken against the current folder, so the
    // output lands beside it.
    if (!app.inputPath.starts_with("/")) app.inputPath = currentFolder() + app.inputPath;
    if (std::string problem = fileProblem(app.inputPath); !problem.empty())
      return fail("Invalid input file", "input " + app.inputPath + " " + problem);
    return true;
  }

  // Inputs that add nothing are named on standard error and count as failed;
  // the run goes on with the others.
  bool gatherList() {
    for (const InputSource& source : request_.inputs) debug("Input: ", source.text);
    listedAt_ = wallClockNow();
    gathered_ = gatherInputs(request_.inputs);
    if (request_.watch) std::erase_if(gathered_.problems, isEmptyFolder);
    for (const InputProblem& problem : gathered_.problems) {
      printReason("input " + problem.path + " " + problem.reason);
      if (request_.json) writeLine(problemJson(problem));
    }
    if (!gathered_.files.empty() || request_.watch) return true;
    const std::int64_t failed = static_cast<std::int64_t>(gathered_.problems.size());
    if (request_.json) writeLine(summaryJson({0, 0, 0, failed, 0}));
    return fail("Invalid input file", "");
  }

  bool checkOutputFolder() {
    std::string& folder = appState().outputFolder;
    // Without -o each file of a list is written beside its input.
    besideInputs_ = folder.empty() && !singleFile();
    if (besideInputs_) return true;
    if (!singleFile()) return checkListOutputFolder(folder);
    if (folder.empty()) folder = folderPart(appState().inputPath);
    debug("Output: ", folder);
    if (folder.starts_with(".."))
      return fail("Incorrect output folder", "output folder " + folder +
                                                 " may not begin with \"..\"; give it as an absolute path: -o " +
                                                 absolutePath(folder));
    const std::string given = folder;
    const bool relative = !folder.starts_with("/");
    if (relative) {
      if (folder.starts_with("./")) folder.erase(0, 2);
      folder = appState().programFolder + folder;
    }
    folder = withTrailingSlash(folder);
    if (!isFolder(folder)) {
      std::string reason = "output folder " + folder + " " + folderProblem(folder) + " (output folders are not created)";
      if (relative)
        reason += "; a relative -o is taken inside the program's folder " + appState().programFolder +
                  ", for the folder in the current directory give -o " + absolutePath(given);
      return fail("Invalid output folder", reason);
    }
    return true;
  }

  // The output folder of a list is taken from the current folder, as any
  // path of the command line, and made when it is missing, as its
  // sub-folders are (a dry run makes nothing).
  bool checkListOutputFolder(std::string& folder) const {
    debug("Output: ", folder);
    folder = withTrailingSlash(fullInputPath(folder));
    if (isFolder(folder)) return true;
    const bool missing = !fileExists(folder.substr(0, folder.size() - 1));  // "file/" would not exist
    if (missing && (request_.dryRun || createMissingFolders(folder))) return true;
    return fail("Invalid output folder",
                "output folder " + folder + " " + (missing ? "cannot be created" : folderProblem(folder)));
  }

  bool checkFormats() {
    AppState& app = appState();
    if (app.inputFormat.empty()) app.inputFormat = formats().inputExtensions.front();
    if (app.conversionType.empty()) app.conversionType = formats().outputExtensions.front();
    debug("Conversion: ", app.conversionType);
    if (!isOfferedOutputFormat(app.conversionType))
      return fail("Invalid conversion type", "conversion type " + app.conversionType + " is not offered; use -c " +
                                                 joinWords(formats().outputExtensions, " or -c ") +
                                                 " (letter case counts)");
    return true;
  }

  // The rows of one format's block, in table order.
  template <typename Visit>
  void forBlock(OptionBlock block, std::string_view key, Visit visit) const {
    for (const OptionRow& row : optionTable())
      if (row.block == block && row.formatKey == key) visit(row);
  }

  void listInputOptions() const {
    forBlock(OptionBlock::Input, appState().inputFormat, [&](const OptionRow& row) { debugOption(row.name); });
  }

  bool checkOutputOptions() const {
    const std::string& key = appState().conversionType;
    forBlock(OptionBlock::Output, key, [&](const OptionRow& row) { debugOption(row.name); });
    if (const int depth = outputDepthSetting(s_, key); !isValidBitDepth(key, depth))
      return fail("Invalid " + key + "-bpp value", "--" + key + "-bpp=" + std::to_string(depth) + " is not a " + key +
                                                       " bit depth; accepted: " + acceptedDepths(key));
    if (key == "jpg" && !inRange("--JPG-QUALITY"))
      return fail("Invalid jpg-quality value", outsideRange("--JPG-QUALITY"));
    return true;
  }

  std::string acceptedDepths(std::string_view key) const {
    const OutputFormat* format = findOutputFormat(key);
    std::vector<std::string> depths = {"0 (automatic)"};
    if (format)
      for (const std::string& depth : splitText(format->bitDepths, ',')) depths.push_back(std::string(trimBlanks(depth)));
    return joinWords(depths, ", ");
  }

  // True when the setting of option `name` holds a value inside its range.
  bool inRange(std::string_view name) const {
    const OptionRow* row = findOption(name, kProfileFile);
    const SettingDescriptor* setting = row ? optionSetting(*row) : nullptr;
    return !setting || settingInRange(s_, *setting);
  }

  // "--gamma=10.00 is outside 0.01..9.99": the option as the debug listing
  // shows its value, and its setting's range.
  std::string outsideRange(std::string_view name) const {
    const OptionRow* row = findOption(name, kProfileFile);
    const SettingDescriptor* setting = row ? optionSetting(*row) : nullptr;
    return toLowerAscii(name) + "=" + (row ? optionValueText(*row, s_) : "") + " is outside " +
           (setting ? rangeText(setting->range) : "");
  }

  bool checkTransform() const {
    if (s_.doImageRotation) {
      debugOption("--ROTATION-TYPE");
      debugOption("--ROTATION");
      debugOption("--ROTATION-BACK-COLOR");
      // The ends of the range are whole turns: only the angles between them turn the picture.
      const SettingRange turn = settingOf(&S::imageRotation)->range;
      if (!(s_.imageRotation > turn.low && s_.imageRotation < turn.high))
        printWarning("--rotation=" + std::to_string(s_.imageRotation) + " is outside " +
                     rangeText({turn.low + 1, turn.high - 1}) + " degrees; the picture is not rotated");
    }
    if (s_.doImageResize) {
      const RunProblem sides = checkResizeSides(s_);
      debug("Width: ", std::to_string(s_.imageWidth) + " " + keywordOf(s_, &S::imageWidthUnit));
      if (sides == RunProblem::InvalidWidth) return fail("Invalid width value", bothSidesNeeded("--width"));
      debug("Height: ", std::to_string(s_.imageHeight) + " " + keywordOf(s_, &S::imageHeightUnit));
      if (sides == RunProblem::InvalidHeight) return fail("Invalid height value", bothSidesNeeded("--height"));
      debugOption("--KEEP-ASPECT-RATIO");
      debugOption("--RESIZE-TYPE");
      debugOption("--RESIZE-ALGORITHM");
    }
    debugOption("--FLIP-HORIZONTAL");
    debugOption("--FLIP-VERTICAL");
    return true;
  }

  static std::string bothSidesNeeded(std::string_view missing) {
    return std::string(missing) +
           " is 0 or not given: resizing takes both --width and --height, neither 0 "
           "(add --keep-aspect-ratio to keep the picture's proportions)";
  }

  bool checkAdjustment() const {
    if (s_.doImageColorCorrection) {
      debugOption("--BRIGHTNESS");
      if (!inRange("--BRIGHTNESS")) return fail("Invalid brightness value", outsideRange("--BRIGHTNESS"));
      debugOption("--CONTRAST");
      if (!inRange("--CONTRAST")) return fail("Invalid contrast value", outsideRange("--CONTRAST"));
      debugOption("--GAMMA");
      if (!inRange("--GAMMA")) return fail("Invalid gamma value", outsideRange("--GAMMA"));
      debugOption("--INVERT");
    }
    debugOption("--GREYSCALE");
    if (s_.doImageThreshold) debugOption("--THRESHOLD");
    return true;
  }

  void listFrame() const {
    debug("Frame: ", keywordOf(s_, &S::doFrame));
    if (s_.doFrame != 1) return;
    for (const char* name : {"--FR-SOLID-LEFT", "--FR-SOLID-RIGHT", "--FR-SOLID-TOP", "--FR-SOLID-BOTTOM",
                             "--FR-SOLID-LEFT-COLOR", "--FR-SOLID-RIGHT-COLOR", "--FR-SOLID-TOP-COLOR",
                             "--FR-SOLID-BOTTOM-COLOR", "--FR-SOLID-OPACITY"})
      debugOption(name);
  }

  bool checkWatermark() const {
    debug("Watermark: ", keywordOf(s_, &S::doWatermark));
    if (s_.doWatermark == 1) {
      for (const char* name : {"--WM-TEXT", "--WM-FONT", "--WM-FONT-SIZE", "--WM-FONT-LEADING", "--WM-FONT-COLOR",
                               "--WM-FONT-STYLE", "--WM-FONT-EFFECT", "--WM-TEXT-ANTIALIASING",
                               "--WM-TEXT-ALIGNMENT", "--WM-TEXT-PADDING", "--WM-TEXT-OPACITY", "--WM-BACK-COLOR",
                               "--WM-BACK-OPACITY", "--WM-TEXT-BOUNDARY", "--WM-TEXT-POSITION"})
        debugOption(name);
      debug("Watermark offset (x/y): ", std::to_string(s_.textXOffset) + "/" + std::to_string(s_.textYOffset));
      debugOption("--WM-TEXT-ROTATION");
      debugOption("--WM-TEXT-SIZE");
      if (checkWatermarkSource(s_) != RunProblem::None) return fail("Invalid watermark font", fontProblem());
    } else if (s_.doWatermark == 2) {
      for (const char* name : {"--WM-IMAGE", "--WM-IMAGE-GREYSCALE", "--WM-IMAGE-OPACITY", "--WM-IMAGE-BOUNDARY",
                               "--WM-IMAGE-POSITION"})
        debugOption(name);
      debug("Watermark offset (x/y): ", std::to_string(s_.imageXOffset) + "/" + std::to_string(s_.imageYOffset));
      debugOption("--WM-IMAGE-ROTATION");
      debugOption("--WM-IMAGE-SIZE");
      if (checkWatermarkSource(s_) != RunProblem::None) {
        const std::string problem = fileProblem(s_.image);
        return fail("Invalid watermark image",
                    "watermark image " + absolutePath(s_.image) + " " + (problem.empty() ? "is empty" : problem));
      }
    }
    return true;
  }

  // Why the text watermark's font could not be created.
  std::string fontProblem() const {
    if (!drawApi()) return "the text watermark needs the drawing module: " + drawModuleProblem();
    if (s_.fontSize <= 0) return "--wm-font-size=" + std::to_string(s_.fontSize) + " is below 1 point";
    if (s_.font.empty()) return "no font family is given (--wm-font)";
    return "fontconfig has neither the font family \"" + s_.font + "\" nor a metric-compatible stand-in for it";
  }

  // The step of the run that draws, or nullptr when none does.
  const char* drawingStep() const {
    if (s_.doFrame == 1) return "frame";
    if (s_.doWatermark == 1) return "text watermark";
    if (s_.doWatermark == 2) return "image watermark";
    return nullptr;
  }

  // Why the input was not added to the run (the checks have seen it is a file
  // with content): a list file, or an extension the reader does not take, with
  // what the content is when its first bytes say so.
  static std::string inputRefusal(const std::string& input) {
    const std::string extension = toLowerAscii(extensionPart(input));
    if (extension == "txt" || extension == "lst")
      return input + ": is a list file; the console converts the one bitmap named with -i";
    const std::optional<std::string> head = readFileText(input, 16);
    std::string reason = input + ": ." + extension + " is not one of ." +
                         joinWords(formats().inputFileExtensions, ", .") + ", so it is not read";
    const std::string_view kind = head ? pictureDataKind(*head) : std::string_view();
    if (kind == "bitmap") reason += "; its content is a bitmap: name it ." + formats().inputFileExtensions.front();
    else if (!kind.empty()) reason += "; it is " + std::string(kind) + " data";
    return reason;
  }

  void listNaming() const {
    debugOption("--FILENAME-MASK");
    debugOption("--FILE-TIMESTAMP");
    if (s_.fileTimestamp == 2) debugOption("--FILE-TIMESTAMP-CUSTOM");
    debugOption("--NO-SUBFOLDERS");
  }

  // A mask that sends every output of a list out of the output folder is
  // one error before the run, not a failure of each file.
  bool checkListMask() const {
    if (singleFile()) return true;
    const std::string problem = maskProblem(s_.filenameMask);
    if (problem.empty()) return true;
    return fail("Invalid filename mask", "--filename-mask=" + s_.filenameMask + " " + problem +
                                             ": every output is written inside the output folder");
  }

  // The files of the run into the input list; how many were added.
  int importFiles() const {
    if (singleFile()) return importInput(appState().inputPath);
    inputList() = gathered_.files;
    return static_cast<int>(gathered_.files.size());
  }

  BulkOptions bulkOptions() const {
    // One file needs neither a pool nor a budget: the machine's limits are not read.
    BulkOptions options = singleFile() ? BulkOptions{} : machinePoolOptions();
    if (request_.jobs) options.jobs = request_.jobs;
    if (request_.maxMemory) options.memoryBudget = request_.maxMemory;
    options.exists = static_cast<ExistsPolicy>(std::clamp<int>(s_.existsPolicy, 0, 4));
    options.besideInputs = besideInputs_;
    options.shard = request_.shard;
    // One file is converted as it always was: into folders that exist.
    options.createFolders = !singleFile();
    return options;
  }

  BatchOutcome convert() const {
    status("General", "Importing");
    const int added = importFiles();
    status("Msg", "Import complete", std::to_string(added));
    if (checkInputs() == RunProblem::EmptyInput && !request_.watch) {
      if (singleFile()) printReason(inputRefusal(appState().inputPath));
      outcomeLine(LookupText("Msg", "Conversion is not complete"));
      outcomeLine(LookupText("Msg", "Empty input files"));
      return BatchOutcome::Stopped;
    }
    const RunPlan plan = planRun(s_, appState().conversionType, appState().outputFolder,
                                 RunVoice{.showWarnings = true});
    BulkRun bulk(plan, bulkOptions());
    if (!shardNamesAgree(bulk)) return BatchOutcome::Error;
    // A shard counts the files of its share.
    const int share = static_cast<int>(bulk.shareSize());
    if (request_.dryRun) return listPlan(bulk, share);
    status("General", "Converting");
    // Without the drawing module the stages would skip what they draw and
    // report success; the file fails here instead, before the run starts.
    if (const char* step = drawingStep(); step && !drawApi()) {
      printReason(inputList().begin()->first + ": the " + step + " needs the drawing module: " + drawModuleProblem());
      outcomeLine(LookupText("Msg", "Conversion is not complete"));
      return BatchOutcome::Stopped;
    }
    Joblog joblog;
    if (!openJoblog(joblog)) return BatchOutcome::Error;
    std::unique_ptr<WatchRun> watch;
    if (request_.watch && !(watch = startWatch(plan))) return BatchOutcome::Error;
    RunDisplay display(quiet_, debug_, request_, share + problemCount(), problemCount(),
                       request_.joblog.empty() ? nullptr : &joblog);
    // A signal ends a run of one file at once, as it always did; a list
    // finishes the files that are running first.
    StopSignals signals;
    if (!singleFile()) signals.install([&bulk, &watch] {
      bulk.stop();
      if (watch) watch->stop();
    });
    BulkTotals totals = bulk.run(display.events());
    int files = share;
    if (watch && !StopSignals::requested()) {
      const BulkTotals watched = watch->run(display.events(), [&](int round) {
        display.addFiles(round);
        files += round;
      });
      totals.converted += watched.converted;
      totals.skipped += watched.skipped;
      totals.failed += watched.failed;
    }
    display.end();
    const BatchOutcome outcome = summarise(totals, files, display.seconds());
    if (!singleFile()) adviseAfterList(totals, files, display.firstFailure());
    return outcome;
  }

  // An empty folder is what a watch waits on, not a problem of the run.
  static bool isEmptyFolder(const InputProblem& problem) {
    return isFolder(problem.path) && problem.reason == "has no bitmap in it";
  }

  // --watch: the watches on the folders named, set before the first pass
  // converts, and the files that came since they were listed.
  std::unique_ptr<WatchRun> startWatch(const RunPlan& plan) const {
    std::vector<std::string> roots;
    for (const InputSource& source : request_.inputs)
      if (source.kind == InputSourceKind::Path && isFolder(fullInputPath(source.text)))
        roots.push_back(fullInputPath(source.text));
    if (roots.empty()) {
      fail("Invalid input file", "--watch watches folders: name at least one folder with -i");
      return nullptr;
    }
    auto warn = [](const std::string& text) { printWarning(text); };
    auto watch = std::make_unique<WatchRun>(plan, bulkOptions(), warn);
    if (const std::string problem = watch->watchTrees(roots); !problem.empty()) {
      fail("Invalid input file", problem);
      return nullptr;
    }
    watch->catchUp(listedAt_, plan.inputs);
    return watch;
  }

  // Shards agree on the names only when the plan fixes them all.
  bool shardNamesAgree(const BulkRun& bulk) const {
    if (request_.shard.count <= 1 || bulk.namesOutputsUpFront()) return true;
    return fail("Invalid shard value", "--shard needs a --filename-mask whose names are known before the picture "
                                       "is read: %width%, %height% and %bpp% would let two shards choose one name");
  }

  bool openJoblog(Joblog& joblog) const {
    if (request_.joblog.empty()) return true;
    const std::string problem = joblog.open(request_.joblog);
    return problem.empty() || fail("Invalid joblog file", "joblog " + absolutePath(request_.joblog) + " " + problem);
  }

  // Inputs of a list that added no file: each counts as a failed file.
  int problemCount() const { return static_cast<int>(gathered_.problems.size()); }

  // On standard error, after a list: with -q, how many failed and where
  // their reasons are; after a stop, how to convert the rest.
  void adviseAfterList(const BulkTotals& totals, int added, const std::string& firstFailure) const {
    const int failed = totals.failed + problemCount();
    if (quiet_ && failed > 0) {
      const std::string first = !firstFailure.empty() ? firstFailure
                                : problemCount() > 0  ? gathered_.problems.front().path + ": " +
                                                           gathered_.problems.front().reason
                                                      : "";
      printReason(std::to_string(failed) + " of " + std::to_string(added + problemCount()) +
                  " files failed (the first, " + first +
                  "); without -q each failed file is named on standard error with its reason");
    }
    if (!StopSignals::requested() || request_.watch) return;
    const bool resumes = s_.existsPolicy == static_cast<int>(ExistsPolicy::Skip) ||
                         s_.existsPolicy == static_cast<int>(ExistsPolicy::Update);
    printReason("stopped: " + std::to_string(totals.notStarted) + " files were not started; " +
                (resumes ? "the same command again" : "the same command with --exists=skip (or --exists=update)") +
                " converts only what is missing");
  }

  // --dry-run: each input, where it would go and what would happen, its
  // headers read (no pixels) so a file that would fail says why; then the
  // summary a run would end with. Nothing is written.
  BatchOutcome listPlan(const BulkRun& bulk, int added) const {
    BulkTotals totals;
    for (const PlannedFile& row : bulk.planned()) {
      FileRecord record{row.input, row.output, FileStatus::Converted, row.reason, 0, 0, -1, 0, row.warnings};
      std::string action = row.replaces ? "overwrite" : "write";
      if (row.action == ExistsAction::Write) record.reason = checkBitmapFile(row.input, record.width, record.height);
      if (row.action == ExistsAction::Skip) {
        record.status = FileStatus::Skipped;
        action = "skip";
      } else if (row.action == ExistsAction::Fail || !record.reason.empty()) {
        record.status = FileStatus::Failed;
        action = "fail";
      }
      totals.converted += record.status == FileStatus::Converted;
      totals.skipped += record.status == FileStatus::Skipped;
      totals.failed += record.status == FileStatus::Failed;
      for (const std::string& warning : row.warnings) printWarning(warning);
      const std::string because = record.reason.empty() ? "" : " (" + record.reason + ")";
      if (request_.json) writeLine(fileRecordJson(record));
      else writeLine(row.input + " -> " + row.output + ": " + action + because);
    }
    return summariseList(totals, added, 0);
  }

  // The closing lines, counted over the run.
  BatchOutcome summarise(const BulkTotals& totals, int added, double seconds) const {
    if (!singleFile()) return summariseList(totals, added, seconds);
    const bool interrupted = StopSignals::requested();
    if (!interrupted && totals.converted == 0 && totals.skipped == 0) {
      outcomeLine(LookupText("Msg", "Conversion is not complete"));
      return BatchOutcome::Stopped;
    }
    if (interrupted) outcomeLine(LookupText("Msg", "Conversion is not complete"));
    else status("Msg", "Conversion complete");
    status("Msg", "Files converted", std::to_string(totals.converted), std::to_string(added));
    countLine("Files skipped: ", totals.skipped);
    if (interrupted) return BatchOutcome::Interrupted;
    return totals.failed == 0 ? BatchOutcome::Converted : BatchOutcome::Failed;
  }

  // The window's catalogue texts say "Skipped: N" and "Failed: N" under its
  // own counts; the console lines name what they count, as the line of
  // files converted does.
  void countLine(std::string_view label, int count) const {
    if (count != 0 && !quiet_ && !request_.json) writeLine(std::string(label) + std::to_string(count));
  }

  // A list ends with its counts whatever happened: the inputs that added no
  // file count as failed files (and among the files of the run), a refusal
  // of --exists=fail is a failed file, and only a signal says "Conversion
  // stopped". A dry run gives the counts it foresees.
  BatchOutcome summariseList(const BulkTotals& totals, int added, double seconds) const {
    const int failed = totals.failed + problemCount();
    if (request_.json) writeLine(summaryJson({added, totals.converted, totals.skipped, failed, seconds}));
    // A watch ends only when it is told to: that is its normal end.
    const bool interrupted = StopSignals::requested() && !request_.watch;
    if (interrupted) outcomeLine(LookupText("Msg", "Conversion is not complete"));
    else if (!request_.dryRun) status("Msg", "Conversion complete");
    status("Msg", "Files converted", std::to_string(totals.converted), std::to_string(added + problemCount()));
    countLine("Files skipped: ", totals.skipped);
    countLine("Files failed: ", failed);
    if (interrupted) return BatchOutcome::Interrupted;
    return failed == 0 ? BatchOutcome::Converted : BatchOutcome::Failed;
  }

  const ConversionSettings& s_ = settings();
  bool quiet_;
  bool debug_;
  const BatchRequest& request_;
  GatheredInputs gathered_;    // the inputs of a list
  bool besideInputs_ = false;  // a list without -o: each output beside its input
  std::int64_t listedAt_ = 0;  // wallClockNow() before the inputs were listed
};

}  // namespace

BatchOutcome runConsoleBatch(bool quiet, const BatchRequest& request) { return ConsoleBatch(quiet, request).run(); }

}  // namespace tarvex
