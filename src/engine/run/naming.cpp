#include "engine/run/naming.h"

#include <chrono>
#include <cstdio>

#include "core/run_state.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/paths.h"
#include "platform/text_case.h"

namespace tarvex {

namespace {

NamingClock namingClock = nowDateValue;

// Broken-down local time of the naming clock, read once per variable.
struct ClockFields {
  int year, month, day, hour, minute, second;
};

ClockFields readClock() {
  using namespace std::chrono;
  sys_seconds wall{seconds{namingClock()}};
  sys_days day = floor<days>(wall);
  year_month_day date{day};
  hh_mm_ss<seconds> time{wall - day};
  return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(time.hours().count()),
          static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count())};
}

std::string padded(int value, int width) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*d", width, value);
  return text;
}

// What a naming variable reads: the run's output format and the file's job.
struct NamingSource {
  const RunPlan& plan;
  const FileJob& job;
};

std::string inputStem(const FileJob& job) { return stripExtension(fileNamePart(job.inputPath)); }

using VariableValue = std::string (*)(const NamingSource& n);

struct NamingVariable {
  std::string_view name;
  VariableValue value;
};

// clang-format off
const NamingVariable kNamingVariables[] = {
  {"%filename%",    [](const NamingSource& n) { return inputStem(n.job); }},
  {"%filename[u]%", [](const NamingSource& n) { return toUpperText(inputStem(n.job)); }},
  {"%filename[l]%", [](const NamingSource& n) { return toLowerText(inputStem(n.job)); }},
  {"%filename[t]%", [](const NamingSource& n) { return toTitleText(inputStem(n.job)); }},
  {"%ext%",         [](const NamingSource& n) { return n.plan.formatKey; }},
  {"%ext[u]%",      [](const NamingSource& n) { return toUpperText(n.plan.formatKey); }},
  {"%ext[t]%",      [](const NamingSource& n) { return toTitleText(n.plan.formatKey); }},
  {"%yyyy%",        [](const NamingSource&)   { return padded(readClock().year, 4); }},
  {"%mm%",          [](const NamingSource&)   { return padded(readClock().month, 2); }},
  {"%dd%",          [](const NamingSource&)   { return padded(readClock().day, 2); }},
  {"%hh%",          [](const NamingSource&)   { return padded(readClock().hour, 2); }},
  {"%ii%",          [](const NamingSource&)   { return padded(readClock().minute, 2); }},
  {"%ss%",          [](const NamingSource&)   { return padded(readClock().second, 2); }},
  {"%bpp%",         [](const NamingSource& n) { return std::to_string(n.job.targetDepth); }},
  {"%width%",       [](const NamingSource& n) { return std::to_string(n.job.nameWidth); }},
  {"%height%",      [](const NamingSource& n) { return std::to_string(n.job.nameHeight); }},
  {"%rnd%",         [](const NamingSource& n) { return padded(n.job.randomNumber, 5); }},
  {"%n%",           [](const NamingSource& n) { return padded(n.job.fileCounter, 5); }},
};
// clang-format on

// Every occurrence of the ASCII `pattern` in `text`, any letter case, left to
// right; the inserted values are not searched again.
std::string replaceIgnoringCase(std::string_view text, std::string_view pattern, std::string_view value) {
  std::string lower = toLowerAscii(text);
  std::string result;
  std::size_t from = 0;
  for (std::size_t at = lower.find(pattern); at != std::string::npos; at = lower.find(pattern, from)) {
    result.append(text.substr(from, at - from));
    result.append(value);
    from = at + pattern.size();
  }
  result.append(text.substr(from));
  return result;
}

}  // namespace

std::string stripExtension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (name.empty() || dot == std::string_view::npos) return std::string(name);
  return std::string(name.substr(0, dot));
}

std::string expandVariables(std::string_view mask, const RunPlan& plan, const FileJob& job) {
  const NamingSource source{plan, job};
  std::string text(mask);
  for (const NamingVariable& variable : kNamingVariables)
    if (text.find(variable.name) != std::string::npos)
      text = replaceIgnoringCase(text, variable.name, variable.value(source));
  return text;
}

std::string expandWatermarkText(std::string_view text, const RunPlan& plan, const FileJob& job) {
  std::size_t percents = 0;
  for (char c : text) percents += c == '%';
  if (percents < 2) return std::string(text);
  // The occurrence test looks at the text as given; the replacements work on
  // the evolving text, so inserted values are searched by later variables.
  const std::string lower = toLowerAscii(text);
  const NamingSource source{plan, job};
  std::string result(text);
  for (const NamingVariable& variable : kNamingVariables)
    if (lower.find(variable.name) != std::string::npos)
      result = replaceIgnoringCase(result, variable.name, variable.value(source));
  return result;
}

static std::string nameFolder(const RunPlan& plan, const FileJob& job) {
  return plan.settings.keepSubfolders ? plan.outputFolder + job.relativeFolder : plan.outputFolder;
}

std::string outputName(const RunPlan& plan, const FileJob& job) {
  std::string mask = toLowerText(plan.settings.filenameMask);
  if (mask.empty()) mask = kDefaultFilenameMask;
  return nameFolder(plan, job) + expandVariables(mask, plan, job);
}

static bool hasParentSegment(std::string_view name) {
  for (std::size_t start = 0;;) {
    const std::size_t slash = name.find('/', start);
    if (name.substr(start, slash - start) == "..") return true;
    if (slash == std::string_view::npos) return false;
    start = slash + 1;
  }
}

std::string maskProblem(std::string_view mask) {
  if (mask.starts_with('/')) return "is an absolute path";
  if (hasParentSegment(mask)) return "holds a \"..\" segment";
  return "";
}

bool checkOutputName(const RunPlan& plan, FileJob& job) {
  const std::string folder = nameFolder(plan, job);
  std::string_view name(job.outputPath);
  if (name.substr(0, folder.size()) == folder) name.remove_prefix(folder.size());
  std::string problem;
  if (!name.empty() && name.front() == '/') problem = "is an absolute path";
  else if (hasParentSegment(name)) problem = "holds a \"..\" segment";
  else if (!staysInsideFolder(job.outputPath, plan.outputFolder)) problem = "leads outside the output folder";
  // A run that does not make folders would fail the save without a word.
  else if (!plan.createsFolders && !isFolder(folderPart(job.outputPath)))
    problem = "is in a folder that does not exist: " + folderPart(job.outputPath) + " (output folders are not created)";
  if (problem.empty()) return true;
  noteFailure(job, "the output name \"" + std::string(name) + "\" " + problem);
  return false;
}

void setNamingClock(NamingClock clock) { namingClock = clock ? clock : nowDateValue; }

}  // namespace tarvex
