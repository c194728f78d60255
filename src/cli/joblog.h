// --joblog=FILE: one line a finished file, in the manner of GNU parallel's
// joblog, so that a script (or a person after a crash) sees what each file of
// a run, or of each shard of a run, came to. Tab-separated:
//   Seq Starttime JobRuntime Status Input Output Bytes Reason
// Seq is the file's place in the planned list (the same in every shard),
// Starttime seconds since 1970 and JobRuntime seconds, both with three
// decimals; what is not known is "-". A tab, a line break or a backslash in
// a path or reason is written as \t, \n or \\.
#pragma once

#include <string>

#include "core/json_lines.h"
#include "platform/append_file.h"

namespace tarvex {

// The header line, line break included.
extern const char kJoblogHeader[];

// The line of one finished file, line break included.
std::string joblogLine(const FileRecord& record, int seq, double startTime);

class Joblog {
 public:
  // Opens `path` for appending and writes the header when the file is new.
  // "" when it is ready, else why not.
  std::string open(const std::string& path);
  // Appends the line of a file that ended now; `record.ms` says when it began.
  void write(const FileRecord& record, int seq);

 private:
  AppendFile file_;
};

}  // namespace tarvex
