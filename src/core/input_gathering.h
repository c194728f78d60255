// The inputs of a run of many files: every path, folder and list of paths the
// user named, merged into one InputList in full-path order, and what each
// input that added nothing was.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_state.h"

namespace tarvex {

enum class InputSourceKind {
  Path,         // a bitmap file or a folder (-i and the words after it)
  PathList,     // a file of paths, one a line (--files-from)
  NulPathList,  // a file of paths, each ended by a NUL byte (--files0-from)
};

struct InputSource {
  InputSourceKind kind = InputSourceKind::Path;
  std::string text;  // the path, or the list file; "-" names standard input for a list
};

// An input that added no file, or a part of one that could not be read.
struct InputProblem {
  std::string path;    // as made absolute
  std::string reason;  // "does not exist", "has no bitmap in it", ...
};

struct GatheredInputs {
  InputList files;                     // full path -> folder below the folder given
  std::vector<InputProblem> problems;  // in the order they were met
};

// Adds every source in turn. A file is added when its extension, in any
// letter case, is an input file extension and it is not empty; a folder adds
// such files from its whole tree (hidden entries skipped, links to folders not
// followed), each with its folder below the folder given. A path met twice
// keeps the relative folder it was first added with. Relative paths are taken
// from the current folder.
//
// Where each file goes below the output folder (its relative folder): a file
// named on the command line goes straight in; one folder named puts its tree
// straight in, and each of several folders named goes into a folder of its
// own name (cp -r). A path of a list keeps its folders as it
// reads from the current folder ("a/b.bmp" and "$PWD/a/b.bmp" both keep
// "a/"); an absolute path outside the current folder keeps its whole folder
// ("/mnt/s/b.bmp" keeps "mnt/s/").
GatheredInputs gatherInputs(const std::vector<InputSource>& sources);

// The same files one at a time, in the list's order, without holding the
// list: each folder is walked as its files come (FolderWalk), the files of
// all sources merged in full-path order, a path met twice given once with
// the folder of the source that named it first. Only the files a list
// names (sorted with the rest) and the walks' open folders are held. Each
// problem goes to `problem` as the walk meets it: the named paths and lists
// at once, a tree's empty files and folders that cannot be read as the walk
// reaches them, a folder without a bitmap at its end.
class InputWalk : public FileStream {
 public:
  using ProblemSink = std::function<void(const InputProblem&)>;
  InputWalk(const std::vector<InputSource>& sources, ProblemSink problem = {});
  ~InputWalk() override;
  bool next(ListedFile& file) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The paths of a list: split at `separator` ('\n' or '\0'), empty entries
// dropped; for lines, a "\r" before the line break goes too.
std::vector<std::string> splitPathList(std::string_view text, char separator);

// `path` made absolute against the current folder, with "." steps and doubled
// "/" removed. ".." is kept: across a link it does not mean the folder above.
std::string fullInputPath(std::string_view path);
// The same against `folder` (the current folder read once, ending in "/").
std::string fullInputPath(std::string_view path, std::string_view folder);

}  // namespace tarvex
