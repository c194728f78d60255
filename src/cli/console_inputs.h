// The first part of a console run: its inputs (one bitmap, or a list
// gathered from folders, paths and path lists), its output folder and its
// output format, each checked with one "Error: " line at its first problem.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/console_voice.h"
#include "cli/notices.h"
#include "cli/parser.h"
#include "core/formats.h"
#include "core/input_gathering.h"
#include "core/json_lines.h"
#include "core/run_state.h"
#include "core/text.h"
#include "engine/bmp/bitmap_reader.h"
#include "engine/run/bulk_run.h"
#include "engine/run/run_plan.h"
#include "platform/atomic_file.h"
#include "platform/console.h"
#include "platform/folder_tree.h"
#include "platform/folder_watch.h"
#include "platform/paths.h"

namespace tarvex {

// The JSON line of an input that added no file.
inline std::string problemJson(const InputProblem& problem) {
  return fileRecordJson({problem.path, "", FileStatus::Failed, problem.reason, 0, 0, -1, 0, {}});
}

// The inputs of a console run and where it writes: one bitmap named alone,
// or the folders, paths and lists gathered into a list, checked with the
// output folder and the format before anything else is.
class ConsoleInputs {
 public:
  ConsoleInputs(const ConsoleVoice& voice, const BatchRequest& request)
      : voice_(voice),
        request_(request),
        inputPath_(request.inputPath),
        outputFolder_(request.outputFolder),
        conversionType_(request.conversionType) {}

  // One bitmap file named alone is today's run of one file; anything else
  // (a folder, several paths, a list) is gathered into a list.
  bool singleFile() const {
    const std::vector<InputSource>& inputs = request_.inputs;
    return inputs.size() == 1 && inputs.front().kind == InputSourceKind::Path &&
           !isFolder(fullInputPath(inputs.front().text));
  }

  // -i, -o and -c: the input is there (or the list is gathered), the output
  // folder is one, the format is offered.
  bool check() { return checkInput() && checkOutputFolder() && checkFormats(); }

  // The files of the run moved into `inputs`, once; how many were added.
  int importInto(InputList& inputs) {
    if (singleFile()) return importInput(inputPath_, "", inputs);
    inputs = std::move(gathered_.files);
    return static_cast<int>(inputs.size());
  }

  // A list that is walked as it converts (all but a watch, which keeps what
  // it saw): the run's first walk has found its first file already, each
  // later walk starts anew and names no problem twice.
  bool streamed() const { return walk_ != nullptr; }
  InputFeed feed() {
    return [this]() -> std::unique_ptr<FileStream> {
      if (!walk_) return std::make_unique<InputWalk>(request_.inputs);
      return std::make_unique<PeekedWalk>(std::move(walk_), std::move(first_));
    };
  }
  const std::string& firstFile() const { return first_.path; }
  // Where the problems the walk meets from now on go, instead of standard error.
  void onProblem(std::function<void(const InputProblem&)> told) { told_ = std::move(told); }

  // Inputs of a list that added no file, each a failed file of the run: of
  // a streamed list, those met so far.
  const std::vector<InputProblem>& problems() const { return gathered_.problems; }
  int problemCount() const { return static_cast<int>(gathered_.problems.size()); }
  bool besideInputs() const { return besideInputs_; }  // a list without -o: each output beside its input
  const std::string& inputPath() const { return inputPath_; }            // made absolute by the checks
  const std::string& outputFolder() const { return outputFolder_; }      // ending in "/" once checked
  const std::string& conversionType() const { return conversionType_; }  // -c, or the first output format
  std::int64_t listedAt() const { return listedAt_; }  // wallClockNow() before the inputs were listed

 private:
  bool checkInput() {
    if (!singleFile()) return gatherList();
    std::string& input = inputPath_;
    voice_.debug("Input: ", input);
    if (!fileExists(input))
      return voice_.fail("Invalid input file", "input " + absolutePath(input) + " does not exist");
    if (extensionPart(input).empty())
      return voice_.fail("Invalid input file", "input " + input + " has no extension; bitmaps are read from ." +
                                                   joinWords(formats().inputFileExtensions, ", .") + " files");
    // A bare or relative name is taken against the current folder, so the
    // output lands beside it.
    if (!input.starts_with("/")) input = currentFolder() + input;
    if (std::string problem = fileProblem(input); !problem.empty())
      return voice_.fail("Invalid input file", "input " + input + " " + problem);
    return true;
  }

  // Inputs that add nothing are named on standard error and count as failed;
  // the run goes on with the others.
  bool gatherList() {
    for (const InputSource& source : request_.inputs) voice_.debug("Input: ", source.text);
    listedAt_ = wallClockNow();
    if (walks()) return startWalk();
    gathered_ = gatherInputs(request_.inputs);
    if (request_.watch) std::erase_if(gathered_.problems, isEmptyFolder);
    for (const InputProblem& problem : gathered_.problems) tellProblem(problem);
    return !gathered_.files.empty() || request_.watch || noFiles();
  }

  // A folder or a list is walked as the files convert; files named one by
  // one are all there is to know at once, and a watch keeps what it saw.
  bool walks() const {
    if (request_.watch) return false;
    for (const InputSource& source : request_.inputs)
      if (source.kind != InputSourceKind::Path || isFolder(fullInputPath(source.text))) return true;
    return false;
  }

  void tellProblem(const InputProblem& problem) const {
    printReason("input " + problem.path + " " + problem.reason);
    if (request_.json) writeLine(problemJson(problem));
  }

  // The walk of the list up to its first file: a list without one is the
  // error it always was.
  bool startWalk() {
    walk_ = std::make_unique<InputWalk>(request_.inputs, [this](const InputProblem& problem) {
      gathered_.problems.push_back(problem);
      if (told_) told_(problem);
      else tellProblem(problem);
    });
    if (walk_->next(first_)) return true;
    walk_.reset();
    return noFiles();
  }

  bool noFiles() const {
    const std::int64_t failed = static_cast<std::int64_t>(gathered_.problems.size());
    if (request_.json) writeLine(summaryJson({0, 0, 0, failed, 0}));
    return voice_.fail("Invalid input file", "");
  }

  bool checkOutputFolder() {
    std::string& folder = outputFolder_;
    // Without -o each file of a list is written beside its input.
    besideInputs_ = folder.empty() && !singleFile();
    if (besideInputs_) return true;
    if (!singleFile()) return checkListOutputFolder(folder);
    if (folder.empty()) folder = folderPart(inputPath_);
    voice_.debug("Output: ", folder);
    if (folder.starts_with(".."))
      return voice_.fail("Incorrect output folder", "output folder " + folder +
                                                        " may not begin with \"..\"; give it as an absolute path: -o " +
                                                        absolutePath(folder));
    const std::string given = folder;
    const bool relative = !folder.starts_with("/");
    if (relative) {
      if (folder.starts_with("./")) folder.erase(0, 2);
      folder = programFolder() + folder;
    }
    folder = withTrailingSlash(folder);
    if (!isFolder(folder)) {
      std::string reason =
          "output folder " + folder + " " + folderProblem(folder) + " (output folders are not created)";
      if (relative)
        reason += "; a relative -o is taken inside the program's folder " + programFolder() +
                  ", for the folder in the current directory give -o " + absolutePath(given);
      return voice_.fail("Invalid output folder", reason);
    }
    return true;
  }

  // The output folder of a list is taken from the current folder, as any
  // path of the command line, and made when it is missing, as its
  // sub-folders are (a dry run makes nothing).
  bool checkListOutputFolder(std::string& folder) const {
    voice_.debug("Output: ", folder);
    folder = withTrailingSlash(fullInputPath(folder));
    if (isFolder(folder)) return true;
    const bool missing = !fileExists(folder.substr(0, folder.size() - 1));  // "file/" would not exist
    if (missing && (request_.dryRun || createMissingFolders(folder))) return true;
    return voice_.fail("Invalid output folder",
                       "output folder " + folder + " " + (missing ? "cannot be created" : folderProblem(folder)));
  }

  bool checkFormats() {
    std::string& type = conversionType_;
    if (type.empty()) type = formats().outputExtensions.front();
    voice_.debug("Conversion: ", type);
    if (!isOfferedOutputFormat(type))
      return voice_.fail("Invalid conversion type", "conversion type " + type + " is not offered; use -c " +
                                                        joinWords(formats().outputExtensions, " or -c ") +
                                                        " (letter case counts)");
    return true;
  }

  // what the content is when its first bytes say so.
  static std::string refusalOf(const std::string& input) {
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

 public:
  // Why the one input was not added (the checks have seen it is a file with
  // content): a list file, or an extension the reader does not take.
  std::string refusal() const { return refusalOf(inputPath_); }

  // An empty folder is what a watch waits on, not a problem of the run.
  static bool isEmptyFolder(const InputProblem& problem) {
    return isFolder(problem.path) && problem.reason == "has no bitmap in it";
  }

 private:
  const ConsoleVoice& voice_;
  const BatchRequest& request_;
  std::string inputPath_;
  std::string outputFolder_;
  std::string conversionType_;
  // The run's first walk with the file it found first.
  class PeekedWalk : public FileStream {
   public:
    PeekedWalk(std::unique_ptr<InputWalk> walk, ListedFile first) : walk_(std::move(walk)), first_(std::move(first)) {}
    bool next(ListedFile& file) override {
      if (given_) return walk_->next(file);
      given_ = true;
      file = std::move(first_);
      return true;
    }

   private:
    std::unique_ptr<InputWalk> walk_;
    ListedFile first_;
    bool given_ = false;
  };

  GatheredInputs gathered_;    // the inputs of a list: of a watch, all; else the problems met
  std::unique_ptr<InputWalk> walk_;
  ListedFile first_;
  std::function<void(const InputProblem&)> told_;
  bool besideInputs_ = false;
  std::int64_t listedAt_ = 0;
};

}  // namespace tarvex
