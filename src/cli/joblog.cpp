#include "cli/joblog.h"

#include <chrono>
#include <cstdio>

namespace tarvex {

const char kJoblogHeader[] = "Seq\tStarttime\tJobRuntime\tStatus\tInput\tOutput\tBytes\tReason\n";

namespace {

// A field that holds no tab or line break of its own; "" becomes "-".
std::string field(const std::string& text) {
  if (text.empty()) return "-";
  std::string out;
  for (char c : text) {
    if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

std::string seconds(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

}  // namespace

std::string joblogLine(const FileRecord& record, int seq, double startTime) {
  return std::to_string(seq) + "\t" + seconds(startTime) + "\t" + seconds(static_cast<double>(record.ms) / 1000) +
         "\t" + fileStatusWord(record.status) + "\t" + field(record.input) + "\t" + field(record.output) + "\t" +
         (record.bytes < 0 ? "-" : std::to_string(record.bytes)) + "\t" + field(record.reason) + "\n";
}

std::string Joblog::open(const std::string& path) {
  std::string problem = file_.open(path);
  if (problem.empty() && file_.wasEmpty() && !file_.append(kJoblogHeader)) problem = "cannot be written";
  return problem;
}

void Joblog::write(const FileRecord& record, int seq) {
  const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  file_.append(joblogLine(record, seq, now - static_cast<double>(record.ms) / 1000));
}

}  // namespace tarvex
