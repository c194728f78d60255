// What the console says on standard error about the user's own command:
// warnings for input that is ignored or replaced, and the reason behind an
// "Error: ..." line. Standard output stays as it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvex {

// Notes gathered while the parameters and profile files are read; the console
// mode prints them once it knows the run is a console run.
struct CommandNotes {
  std::vector<std::string> warnings;  // each without the "tarvex: warning: " prefix
  std::string reason;                 // why the error was set; "" when none was given
};

// "tarvex: warning: " + text on standard error.
void printWarning(std::string_view text);
// "tarvex: " + text on standard error: the specifics behind an error line.
void printReason(std::string_view text);

// What keeps `path` from being read as a file: "does not exist", "is a
// folder", "is not a regular file", "is empty"; "" when it is a non-empty file.
std::string fileProblem(const std::string& path);
// What keeps `path` from being used as a folder: "does not exist", "is a
// file", "is not a folder"; "" when it is a folder.
std::string folderProblem(const std::string& path);

// `path` made absolute against the current folder, "." and ".." resolved by
// text alone.
std::string absolutePath(const std::string& path);

// Words joined with `separator`.
std::string joinWords(const std::vector<std::string>& words, std::string_view separator);

// Optimal string alignment distance: insertions, deletions, substitutions and
// swaps of two neighbours each cost 1.
int editDistance(std::string_view a, std::string_view b);

}  // namespace tarvex
