#include "core/input_gathering.h"

#include <algorithm>
#include <optional>

#include "core/input_files.h"
#include "core/text.h"
#include "platform/folder_tree.h"
#include "platform/paths.h"
#include "platform/whole_file.h"

namespace tarvex {

namespace {

bool hasInputExtension(std::string_view path) { return IsAcceptedExtension(toLowerAscii(extensionPart(path))); }

// `path` (absolute) with its ".." steps taken by text alone: only for the
// name of an output folder, never to read a file.
std::string withoutParentSteps(const std::string& path) {
  std::vector<std::string> steps;
  for (std::string& step : splitText(path, '/')) {
    if (step == "..") {
      if (!steps.empty()) steps.pop_back();
    } else if (!step.empty()) {
      steps.push_back(std::move(step));
    }
  }
  std::string clean;
  for (const std::string& step : steps) clean += "/" + step;
  return clean;
}

class Gatherer {
 public:
  explicit Gatherer(const std::vector<InputSource>& sources) {
    for (const InputSource& source : sources)
      folders_ += source.kind == InputSourceKind::Path && isFolder(fullInputPath(source.text, here_));
  }

  GatheredInputs result;

  void addSource(const InputSource& source) {
    if (source.kind == InputSourceKind::Path) return addPath(source.text, false);
    std::string reason;
    const std::string shown = source.text == "-" ? "standard input" : fullInputPath(source.text);
    std::optional<std::string> text = readWholeFile(source.text, reason);
    if (!text) return note(shown, "list of paths " + reason);
    const char separator = source.kind == InputSourceKind::NulPathList ? '\0' : '\n';
    std::vector<std::string> paths = splitPathList(*text, separator);
    if (paths.empty()) return note(shown, "list of paths is empty");
    for (const std::string& path : paths) addPath(path, true);
  }

 private:
  void note(const std::string& path, std::string reason) { result.problems.push_back({path, std::move(reason)}); }

  // Read once: a list of a million relative paths asks for it once.
  const std::string here_ = currentFolder();
  int folders_ = 0;  // folders named on the command line

  // The folder below the output folder that a path of a list keeps: as it
  // reads from the current folder, or its whole path when it is outside it.
  std::string listedFolder(const std::string& path) const {
    const std::string plain = withoutParentSteps(path) + "/";
    return plain.substr(plain.starts_with(here_) ? here_.size() : 1);
  }

  // A path of a list keeps its folders; each of several folders named on
  // the command line goes into a folder of its own name (as cp -r does);
  // one folder's tree and the files named go straight in.
  void addPath(std::string_view given, bool listed) {
    const std::string path = fullInputPath(given, here_);
    if (isFolder(path)) {
      const std::string name = fileNamePart(path);
      return addFolder(path, listed ? listedFolder(path) : folders_ > 1 && !name.empty() ? name + "/" : "");
    }
    if (!fileExists(path)) return note(path, "does not exist");
    if (!isRegularFile(path)) return note(path, "is not a regular file");
    if (!hasInputExtension(path)) return note(path, "is not named as a bitmap (.bmp, .dib, .rle)");
    if (fileSize(path) == 0) return note(path, "is empty");
    result.files.emplace(path, listed ? listedFolder(folderPart(path)) : "");
  }

  // `under`: the folder below the output folder its tree goes to.
  void addFolder(const std::string& folder, const std::string& under) {
    TreeListing listing = listFolderTree(folder);
    for (const std::string& unreadable : listing.unreadable) note(unreadable, "cannot be opened as a folder");
    std::size_t added = 0;
    for (TreeFile& file : listing.files) {
      if (!hasInputExtension(file.path)) continue;
      if (file.size == 0) {
        note(file.path, "is empty");
        continue;
      }
      result.files.emplace(std::move(file.path), under + file.relativeFolder);
      added += 1;
    }
    if (added == 0 && listing.unreadable.empty()) note(withTrailingSlash(folder), "has no bitmap in it");
  }
};

}  // namespace

std::vector<std::string> splitPathList(std::string_view text, char separator) {
  std::vector<std::string> paths;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = std::min(text.find(separator, start), text.size());
    std::string_view entry = text.substr(start, end - start);
    if (separator == '\n' && entry.ends_with('\r')) entry.remove_suffix(1);
    if (!entry.empty()) paths.emplace_back(entry);
    start = end + 1;
  }
  return paths;
}

std::string fullInputPath(std::string_view path) {
  return fullInputPath(path, path.starts_with("/") ? std::string() : currentFolder());
}

std::string fullInputPath(std::string_view path, std::string_view folder) {
  const std::string whole = path.starts_with("/") ? std::string(path) : std::string(folder) + std::string(path);
  std::string clean;
  for (const std::string& step : splitText(whole, '/')) {
    if (step.empty() || step == ".") continue;
    clean += "/" + step;
  }
  return clean.empty() ? "/" : clean;
}

GatheredInputs gatherInputs(const std::vector<InputSource>& sources) {
  Gatherer gatherer(sources);
  for (const InputSource& source : sources) gatherer.addSource(source);
  return std::move(gatherer.result);
}

}  // namespace tarvex
