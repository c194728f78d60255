// --json: standard output as one JSON object a line, for scripts. One line per
// file as it finishes, then one summary of the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex {

enum class FileStatus { Converted, Skipped, Failed };

struct FileRecord {
  std::string input;       // full path
  std::string output;      // "" when no output path was reached
  FileStatus status = FileStatus::Failed;
  std::string reason;      // why it failed or was skipped; "" when none
  int width = 0;           // of the picture read; 0 when it was not read
  int height = 0;
  std::int64_t bytes = -1; // size of the written file; -1 when none was written
  std::int64_t ms = 0;     // time spent on this file
  std::vector<std::string> warnings;  // what happened beside the status (a clash of names)
};

struct RunSummary {
  std::int64_t added = 0;
  std::int64_t converted = 0;
  std::int64_t skipped = 0;
  std::int64_t failed = 0;
  double seconds = 0;
};

// "converted", "skipped" or "failed": the word of the JSON lines and the joblog.
const char* fileStatusWord(FileStatus status);

// {"input":...,"output":...,"status":"converted","reason":null,"width":...,
// "height":...,"bytes":...,"ms":...,"warnings":[...]}. Values that are not
// known are null; the warnings are a list of strings, [] when none.
std::string fileRecordJson(const FileRecord& record);

// {"added":...,"converted":...,"skipped":...,"failed":...,"seconds":...}.
std::string summaryJson(const RunSummary& summary);

// `bytes` as a JSON string, quotes included. Valid UTF-8 is kept as it is;
// quotes, backslashes and control characters are escaped. A file name is any
// bytes, so a byte that is not part of valid UTF-8 becomes "\udcXX" (XX its
// value): the same escape Python's surrogateescape uses, so a script can get
// the exact name back, and strict readers see U+FFFD rather than failing.
std::string jsonString(std::string_view bytes);

}  // namespace tarvex
