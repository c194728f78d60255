#include "core/input_gathering.h"

#include <algorithm>
#include <memory>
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

// One source's files in full-path order: a folder's walk, opened only when
// the merge reaches its folder, or the files named (held, sorted).
struct SourceStream {
  int order = 0;                // ties of one path go to the source named first
  std::string folder;           // a walk's folder; "" for named files
  std::string under;            // the folder below the output folder its tree goes to
  std::unique_ptr<FolderWalk> walk;
  std::size_t unreadableSeen = 0;
  std::size_t added = 0;
  std::vector<ListedFile> named;  // sorted
  std::size_t at = 0;
  ListedFile head;              // the next file, once opened

  std::string folderKey;        // a walk's folder with its "/": no file of it comes sooner

  bool opened() const { return walk || folder.empty(); }
  const std::string& key() const { return opened() ? head.path : folderKey; }
};

// Streams whose next key comes first on top of the heap.
struct LaterKey {
  bool operator()(const SourceStream* a, const SourceStream* b) const {
    const int c = a->key().compare(b->key());
    return c != 0 ? c > 0 : a->order > b->order;
  }
};

}  // namespace

struct InputWalk::Impl {
  Impl(const std::vector<InputSource>& sources, ProblemSink sink) : problem(std::move(sink)) {
    for (const InputSource& source : sources)
      folders += source.kind == InputSourceKind::Path && isFolder(fullInputPath(source.text, here));
    for (const InputSource& source : sources) addSource(source);
    for (auto& stream : streams)
      if (stream->folder.empty() ? advanceNamed(*stream) : true) heap.push_back(stream.get());
    std::make_heap(heap.begin(), heap.end(), LaterKey());
  }

  ProblemSink problem;
  // Read once: a list of a million relative paths asks for it once.
  const std::string here = currentFolder();
  int folders = 0;  // folders named on the command line
  std::vector<std::unique_ptr<SourceStream>> streams;
  std::vector<SourceStream*> heap;
  std::string last;  // the path given last, so a path met twice is given once

  void note(const std::string& path, std::string reason) {
    if (problem) problem({path, std::move(reason)});
  }

  SourceStream& newStream() {
    streams.push_back(std::make_unique<SourceStream>());
    streams.back()->order = static_cast<int>(streams.size());
    return *streams.back();
  }

  void addSource(const InputSource& source) {
    SourceStream& files = newStream();
    if (source.kind == InputSourceKind::Path) addPath(source.text, false, files);
    else addList(source, files);
    // A path listed twice keeps its first folder: the sort keeps the order of equals.
    std::stable_sort(files.named.begin(), files.named.end(),
                     [](const ListedFile& a, const ListedFile& b) { return a.path < b.path; });
  }

  void addList(const InputSource& source, SourceStream& files) {
    std::string reason;
    const std::string shown = source.text == "-" ? "standard input" : fullInputPath(source.text);
    std::optional<std::string> text = readWholeFile(source.text, reason);
    if (!text) return note(shown, "list of paths " + reason);
    const char separator = source.kind == InputSourceKind::NulPathList ? '\0' : '\n';
    std::vector<std::string> paths = splitPathList(*text, separator);
    text.reset();
    if (paths.empty()) return note(shown, "list of paths is empty");
    for (const std::string& path : paths) addPath(path, true, files);
  }

  // The folder below the output folder that a path of a list keeps: as it
  // reads from the current folder, or its whole path when it is outside it.
  std::string listedFolder(const std::string& path) const {
    const std::string plain = withoutParentSteps(path) + "/";
    return plain.substr(plain.starts_with(here) ? here.size() : 1);
  }

  // A path of a list keeps its folders; each of several folders named on
  // the command line goes into a folder of its own name (as cp -r does);
  // one folder's tree and the files named go straight in.
  void addPath(std::string_view given, bool listed, SourceStream& files) {
    const std::string path = fullInputPath(given, here);
    if (isFolder(path)) {
      const std::string name = fileNamePart(path);
      SourceStream& tree = newStream();
      tree.folder = path;
      tree.folderKey = withTrailingSlash(path);
      tree.under = listed ? listedFolder(path) : folders > 1 && !name.empty() ? name + "/" : "";
      return;
    }
    if (!fileExists(path)) return note(path, "does not exist");
    if (!isRegularFile(path)) return note(path, "is not a regular file");
    if (!hasInputExtension(path)) return note(path, "is not named as a bitmap (.bmp, .dib, .rle)");
    if (fileSize(path) == 0) return note(path, "is empty");
    files.named.push_back({path, listed ? listedFolder(folderPart(path)) : ""});
  }

  bool advanceNamed(SourceStream& stream) {
    if (stream.at == stream.named.size()) return false;
    stream.head = std::move(stream.named[stream.at++]);
    return true;
  }

  // The walk's next bitmap, saying what it met on the way.
  bool advanceWalk(SourceStream& stream) {
    if (!stream.walk) stream.walk = std::make_unique<FolderWalk>(stream.folder);
    TreeFile file;
    bool more;
    while ((more = stream.walk->next(file))) {
      reportUnreadable(stream);
      if (!hasInputExtension(file.path)) continue;
      if (file.size == 0) {
        note(file.path, "is empty");
        continue;
      }
      stream.head = {std::move(file.path), stream.under + file.relativeFolder};
      stream.added += 1;
      return true;
    }
    reportUnreadable(stream);
    if (stream.added == 0 && stream.walk->unreadable().empty()) note(withTrailingSlash(stream.folder), "has no bitmap in it");
    stream.walk.reset();
    return false;
  }

  void reportUnreadable(SourceStream& stream) {
    const std::vector<std::string>& unreadable = stream.walk->unreadable();
    for (; stream.unreadableSeen < unreadable.size(); ++stream.unreadableSeen)
      note(unreadable[stream.unreadableSeen], "cannot be opened as a folder");
  }

  bool advance(SourceStream& stream) { return stream.folder.empty() ? advanceNamed(stream) : advanceWalk(stream); }

  bool next(ListedFile& file) {
    while (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end(), LaterKey());
      SourceStream* stream = heap.back();
      if (!stream->opened()) {
        // Its key was the folder; now it is the first file, if there is one.
        if (advance(*stream)) std::push_heap(heap.begin(), heap.end(), LaterKey());
        else heap.pop_back();
        continue;
      }
      file = std::move(stream->head);
      if (advance(*stream)) std::push_heap(heap.begin(), heap.end(), LaterKey());
      else heap.pop_back();
      if (file.path == last) continue;
      last = file.path;
      return true;
    }
    return false;
  }
};

InputWalk::InputWalk(const std::vector<InputSource>& sources, ProblemSink problem)
    : impl_(std::make_unique<Impl>(sources, std::move(problem))) {}

InputWalk::~InputWalk() = default;

bool InputWalk::next(ListedFile& file) { return impl_->next(file); }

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
  GatheredInputs gathered;
  InputWalk walk(sources, [&gathered](const InputProblem& problem) { gathered.problems.push_back(problem); });
  ListedFile file;
  while (walk.next(file)) gathered.files.emplace_hint(gathered.files.end(), std::move(file.path), std::move(file.relativeFolder));
  return gathered;
}

}  // namespace tarvex
