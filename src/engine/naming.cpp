#include "engine/naming.h"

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

std::string inputStem(const RunState& run) { return stripExtension(fileNamePart(run.inputPath)); }

using VariableValue = std::string (*)(const RunState& run);

struct NamingVariable {
  std::string_view name;
  VariableValue value;
};

// clang-format off
const NamingVariable kNamingVariables[] = {
  {"%filename%",    [](const RunState& r) { return inputStem(r); }},
  {"%filename[u]%", [](const RunState& r) { return toUpperText(inputStem(r)); }},
  {"%filename[l]%", [](const RunState& r) { return toLowerText(inputStem(r)); }},
  {"%filename[t]%", [](const RunState& r) { return toTitleText(inputStem(r)); }},
  {"%ext%",         [](const RunState& r) { return r.formatKey; }},
  {"%ext[u]%",      [](const RunState& r) { return toUpperText(r.formatKey); }},
  {"%ext[t]%",      [](const RunState& r) { return toTitleText(r.formatKey); }},
  {"%yyyy%",        [](const RunState&)   { return padded(readClock().year, 4); }},
  {"%mm%",          [](const RunState&)   { return padded(readClock().month, 2); }},
  {"%dd%",          [](const RunState&)   { return padded(readClock().day, 2); }},
  {"%hh%",          [](const RunState&)   { return padded(readClock().hour, 2); }},
  {"%ii%",          [](const RunState&)   { return padded(readClock().minute, 2); }},
  {"%ss%",          [](const RunState&)   { return padded(readClock().second, 2); }},
  {"%bpp%",         [](const RunState& r) { return std::to_string(r.targetDepth); }},
  {"%width%",       [](const RunState& r) { return std::to_string(r.nameWidth); }},
  {"%height%",      [](const RunState& r) { return std::to_string(r.nameHeight); }},
  {"%rnd%",         [](const RunState& r) { return padded(r.randomNumber, 5); }},
  {"%n%",           [](const RunState& r) { return padded(r.fileCounter, 5); }},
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

std::string expandVariables(std::string_view mask, const RunState& run) {
  std::string text(mask);
  for (const NamingVariable& variable : kNamingVariables)
    if (text.find(variable.name) != std::string::npos) text = replaceIgnoringCase(text, variable.name, variable.value(run));
  return text;
}

std::string expandWatermarkText(std::string_view text, const RunState& run) {
  std::size_t percents = 0;
  for (char c : text) percents += c == '%';
  if (percents < 2) return std::string(text);
  // The occurrence test looks at the text as given; the replacements work on
  // the evolving text, so inserted values are searched by later variables.
  const std::string lower = toLowerAscii(text);
  std::string result(text);
  for (const NamingVariable& variable : kNamingVariables)
    if (lower.find(variable.name) != std::string::npos)
      result = replaceIgnoringCase(result, variable.name, variable.value(run));
  return result;
}

static std::string nameFolder(const ConversionSettings& settings, const RunState& run) {
  return settings.keepSubfolders ? run.outputFolder + run.relativeFolder : run.outputFolder;
}

std::string outputName(const ConversionSettings& settings, const RunState& run) {
  std::string mask = toLowerText(settings.filenameMask);
  if (mask.empty()) mask = kDefaultFilenameMask;
  return nameFolder(settings, run) + expandVariables(mask, run);
}

static bool hasParentSegment(std::string_view name) {
  for (std::size_t start = 0;;) {
    const std::size_t slash = name.find('/', start);
    if (name.substr(start, slash - start) == "..") return true;
    if (slash == std::string_view::npos) return false;
    start = slash + 1;
  }
}

bool checkOutputName(const ConversionSettings& settings, RunState& run) {
  const std::string folder = nameFolder(settings, run);
  std::string_view name(run.outputPath);
  if (name.substr(0, folder.size()) == folder) name.remove_prefix(folder.size());
  std::string problem;
  if (!name.empty() && name.front() == '/') problem = "is an absolute path";
  else if (hasParentSegment(name)) problem = "holds a \"..\" segment";
  else if (!staysInsideFolder(run.outputPath, run.outputFolder)) problem = "leads outside the output folder";
  // Folders are not created, so the save would fail without a word.
  else if (!isFolder(folderPart(run.outputPath)))
    problem = "is in a folder that does not exist: " + folderPart(run.outputPath) + " (output folders are not created)";
  if (problem.empty()) return true;
  noteFailure(run, "the output name \"" + std::string(name) + "\" " + problem);
  return false;
}

void setNamingClock(NamingClock clock) { namingClock = clock ? clock : nowDateValue; }

}  // namespace tarvex
