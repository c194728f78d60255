// Writes the parts of the documentation that the option table drives, so
// that they cannot drift from the program:
//   generate_docs man TEMPLATE OUTPUT   the man page: TEMPLATE with its
//                                       @TARVEX_OPTIONS@ line replaced by the
//                                       OPTIONS section
//   generate_docs bash OUTPUT           the bash completion script
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/help.h"
#include "cli/keywords.h"
#include "cli/options.h"
#include "core/formats.h"
#include "core/text.h"

namespace tarvex {

namespace {

constexpr std::string_view kOptionsMarker = "@TARVEX_OPTIONS@";

// Rows that neither the help text nor a debug label describes, or whose label
// says too little.
// clang-format off
const std::map<std::string_view, std::string_view> kDescriptions = {
  {"--WIDTH-UNIT",        "Unit of --width: pixels or percent of the input's width."},
  {"--HEIGHT-UNIT",       "Unit of --height: pixels or percent of the input's height."},
  {"--WM-TEXT-X-OFFSET",  "Horizontal offset of the text watermark from its position, in pixels."},
  {"--WM-TEXT-Y-OFFSET",  "Vertical offset of the text watermark from its position, in pixels."},
  {"--WM-IMAGE-X-OFFSET", "Horizontal offset of the picture watermark from its position, in pixels."},
  {"--WM-IMAGE-Y-OFFSET", "Vertical offset of the picture watermark from its position, in pixels."},
  {"--NO-SUBFOLDERS",     "Write the output straight into the output folder, without the input's subfolders."},
  {"--FILE-TIMESTAMP",    "Time stamp of the output file: the time of the conversion, the input's, or --file-timestamp-custom."},
  {"--FILE-TIMESTAMP-CUSTOM", "The time stamp for --file-timestamp=custom, in seconds since 1970-01-01 00:00 local time."},
  {"--EXISTS",            "What to do when an output file is there already: overwrite (replace it; the default), skip (leave it and skip the input), rename (save under the next free name with \" (n)\"), update (replace it only when the bitmap is newer than it, else skip the input) or fail (leave it and fail the input)."},
  {"--FSYNC",             "Have each output on the disk before it takes its name, so that a power cut leaves every output whole, the old file or the new one; the files saved at one moment share one flush."},
  {"--FILES-FROM",        "Convert the files named in this file, one path a line; - reads the paths from standard input. Each output keeps the path's folders below the output folder: a relative path as written, an absolute one below the current folder as if relative, any other absolute path with its whole folder."},
  {"--FILES0-FROM",       "As --files-from, each path ended by a NUL byte (find -print0); - reads standard input."},
  {"--JOBS",              "Convert NUM files at once; by default as many as the processors the process may use."},
  {"--MAX-MEMORY",        "Start a file only while the estimated memory of the files being converted stays within SIZE: bytes, or a number with K, M or G (at least 8M); by default half of the memory available."},
  {"--PROGRESS",          "The progress line on standard error: auto (on a terminal, unless quiet; the default), always or never."},
  {"--JSON",              "Write one JSON object a line to standard output: one per input as it finishes (input, output, status, reason, width, height, bytes, ms, warnings), then a summary of the run (added, converted, skipped, failed, seconds)."},
  {"--DRY-RUN",           "Read the headers of every input (no pixels) and print each input, its output and what would be done (write, overwrite, skip or fail, with the reason), then the counts a run would end with; write nothing."},
  {"--JOBLOG",            "Append one tab-separated line a finished file to this file (a header line when it is new): Seq, Starttime, JobRuntime, Status, Input, Output, Bytes, Reason."},
  {"--SHARD",             "Plan the whole input as one run does, but convert only share K of N (1/4 to 4/4): the files whose path below the folder given hashes to K (FNV-1a 64 mod N, plus 1)."},
  {"--WATCH",             "After converting what is there, keep watching the input folders and convert each bitmap that is written or moved into them, until SIGINT or SIGTERM."},
};
// clang-format on

// What a value of each kind looks like when the help text does not say.
std::string_view valueName(const OptionRow& row) {
  switch (row.kind) {
    case ValueKind::Text: return "STR";
    case ValueKind::Integer:
    case ValueKind::Decimal: return "NUM";
    case ValueKind::Keyword: return "WORD";
    case ValueKind::Flag: return "";
  }
  return "";
}

// How completion offers a row's value.
enum class ValueCompletion { None, Words, Files, Folders };

ValueCompletion valueCompletion(const OptionRow& row) {
  if (row.kind == ValueKind::Keyword || row.action == OptionAction::Conversion || row.action == OptionAction::Exists)
    return ValueCompletion::Words;
  if (row.action == OptionAction::Output) return ValueCompletion::Folders;
  if (row.action == OptionAction::Input || row.action == OptionAction::Profile || row.name == "--WM-IMAGE")
    return ValueCompletion::Files;
  return ValueCompletion::None;
}

// The words a row takes: the offered output formats for -c, else the words
// of its setting's choices in the order of their numbers (--exists sets the
// "Exists" setting of the run).
std::vector<std::string> valueWords(const OptionRow& row) {
  if (row.action == OptionAction::Conversion) return formats().outputExtensions;
  const SettingDescriptor* setting =
      row.action == OptionAction::Exists ? settingOf(&ConversionSettings::existsPolicy) : optionSetting(row);
  return setting ? keywordWords(*setting) : std::vector<std::string>{};
}

std::string joined(const std::vector<std::string>& words, std::string_view separator) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : std::string(separator)) + word;
  return text;
}

// "8,24" -> "8, 24".
std::string spacedList(const std::vector<int>& numbers) {
  std::string text;
  for (const int number : numbers) text += (text.empty() ? "" : ", ") + std::to_string(number);
  return text;
}

bool onCommandLine(const OptionRow& row) { return row.scope & kCommandLine; }

// One described option of the help text: "  -i FILE, --input=FILE     Set input file".
struct HelpEntry {
  std::string synopsis;  // "-i FILE, --input=FILE"
  std::string text;      // "Set input file"
};

// The help text's descriptions by long option name in capitals.
std::map<std::string, HelpEntry> helpEntries() {
  std::map<std::string, HelpEntry> entries;
  for (const std::string& line : helpLines("tarvex")) {
    if (!line.starts_with("  -")) continue;
    size_t gap = line.find("  ", 2);
    if (gap == std::string::npos) continue;
    HelpEntry entry{line.substr(2, gap - 2), std::string(trimBlanks(line.substr(gap)))};
    size_t at = entry.synopsis.find("--");
    if (at == std::string::npos) continue;
    size_t end = entry.synopsis.find_first_of("= ", at);
    entries[toUpperAscii(entry.synopsis.substr(at, end - at))] = entry;
  }
  return entries;
}

// Text safe inside a roff line: backslashes escaped, "-" as a minus (so that
// options can be copied from the page), and no line that begins with a
// control character.
std::string roff(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\e";
    else if (c == '-') out += "\\-";
    else out += c;
  }
  if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
  return out;
}

std::string lowerName(const OptionRow& row) { return toLowerAscii(row.name); }

// "\fB\-i\fR \fIFILE\fR, \fB\-\-input\fR=\fIFILE\fR"
std::string optionTag(const OptionRow& row, std::string_view value) {
  std::string tag;
  if (!row.shortForm.empty()) {
    tag += "\\fB" + roff(toLowerAscii(row.shortForm)) + "\\fR";
    if (!value.empty()) tag += " \\fI" + roff(value) + "\\fR";
    tag += ", ";
  }
  tag += "\\fB" + roff(lowerName(row)) + "\\fR";
  if (!value.empty()) tag += "=\\fI" + roff(value) + "\\fR";
  return tag;
}

// What a row does: from the table above (which says more than a help line
// has room for), the help text or the row's label in the debug listing; ""
// when none of them has it.
std::string summary(const OptionRow& row, const std::map<std::string, HelpEntry>& help) {
  std::string text;
  if (auto extra = kDescriptions.find(row.name); extra != kDescriptions.end()) text = extra->second;
  else if (auto it = help.find(std::string(row.name)); it != help.end()) text = it->second.text;
  else if (!row.label.empty()) text = std::string(trimBlanks(row.label.substr(0, row.label.rfind(':'))));
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

// The summary and what the table knows besides: the switch the row turns on,
// the bit depths of a format, the keywords.
std::string description(const OptionRow& row, const std::string& summaryText) {
  std::string text = summaryText;
  if (row.alsoSets) text += " Giving it turns this step on.";
  const OutputFormat* format = row.block == OptionBlock::Output ? findOutputFormat(row.formatKey) : nullptr;
  if (format && row.name.ends_with("-BPP"))
    text += " Bits per pixel: 0 (chosen from the picture) or one of " + spacedList(format->bitDepths) + ".";
  if (row.kind == ValueKind::Keyword) text += " One of: " + joined(valueWords(row), ", ") + ".";
  return text;
}

// The value placeholder the help text uses for a row ("FILE", "PATH"), else one by kind.
std::string valueOf(const OptionRow& row, const std::map<std::string, HelpEntry>& help) {
  if (row.kind == ValueKind::Flag) return "";
  if (auto it = help.find(std::string(row.name)); it != help.end()) {
    const std::string& synopsis = it->second.synopsis;
    size_t equals = synopsis.find('=', synopsis.find("--"));
    if (equals != std::string::npos) return synopsis.substr(equals + 1);
  }
  return std::string(valueName(row));
}

// The groups of the OPTIONS section, in order.
enum class Group { Run, Input, Output, Image, Other };

Group groupOf(const OptionRow& row) {
  switch (row.action) {
    case OptionAction::Input:
    case OptionAction::Output:
    case OptionAction::Conversion: return Group::Run;
    case OptionAction::Setting: break;
    default: return Group::Other;
  }
  if (row.block == OptionBlock::Input) return Group::Input;
  if (row.block == OptionBlock::Output) return Group::Output;
  return Group::Image;
}

struct GroupText {
  Group group;
  std::string_view title;
  std::string_view introduction;  // "" for none
};

constexpr GroupText kGroups[] = {
  {Group::Run, "Input and output", ""},
  {Group::Input, "Load options of the input formats",
   "Only bitmaps are offered as input; the load options of the other formats are accepted and change nothing."},
  {Group::Output, "Save options of the output formats",
   "Only jpg is offered as output; the save options of the other formats are accepted and change nothing."},
  {Group::Image, "Picture, watermark and naming options",
   "Colours are six hexadecimal digits RRGGBB; opacities go from 0 (transparent) to 255."},
  {Group::Other, "Other options", ""},
};

// The OPTIONS section; the names of rows without any description go to
// `undescribed`, so that a new option cannot reach the page unexplained.
std::string optionsSection(std::vector<std::string>& undescribed) {
  const std::map<std::string, HelpEntry> help = helpEntries();
  std::ostringstream out;
  for (const GroupText& group : kGroups) {
    out << ".SS \"" << group.title << "\"\n";
    if (!group.introduction.empty()) out << roff(group.introduction) << "\n";
    for (const OptionRow& row : optionTable()) {
      if (!onCommandLine(row) || groupOf(row) != group.group) continue;
      std::string text = summary(row, help);
      if (text.empty()) undescribed.emplace_back(row.name);
      out << ".TP\n" << optionTag(row, valueOf(row, help)) << "\n" << roff(description(row, text)) << "\n";
    }
  }
  return out.str();
}

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  return static_cast<bool>(file);
}

int writeManPage(const std::string& templatePath, const std::string& outputPath) {
  std::ifstream in(templatePath, std::ios::binary);
  if (!in) {
    std::cerr << "generate_docs: cannot read " << templatePath << "\n";
    return 1;
  }
  std::ostringstream page;
  std::string line;
  bool placed = false;
  std::vector<std::string> undescribed;
  while (std::getline(in, line)) {
    if (line == kOptionsMarker) {
      page << optionsSection(undescribed);
      placed = true;
    } else {
      page << line << "\n";
    }
  }
  if (!placed) {
    std::cerr << "generate_docs: " << templatePath << " has no " << kOptionsMarker << " line\n";
    return 1;
  }
  if (!undescribed.empty()) {
    std::cerr << "generate_docs: describe these options in kDescriptions: " << joined(undescribed, " ") << "\n";
    return 1;
  }
  return writeFile(outputPath, page.str()) ? 0 : 1;
}

// One bash "case" arm per kind of value completion, listing the option names.
std::string caseArm(const std::vector<std::string>& names, std::string_view body) {
  return "    " + joined(names, "|") + ")\n      " + std::string(body) + " ;;\n";
}

std::string completionScript() {
  std::vector<std::string> all, files, folders, shortWithValue;
  std::string wordArms;
  for (const OptionRow& row : optionTable()) {
    if (!onCommandLine(row)) continue;
    std::string name = lowerName(row);
    std::string shortName = toLowerAscii(row.shortForm);
    all.push_back(row.kind == ValueKind::Flag ? name : name + "=");
    if (!shortName.empty()) all.push_back(shortName);
    if (!shortName.empty() && row.kind != ValueKind::Flag) shortWithValue.push_back(shortName);
    std::vector<std::string> names{name};
    if (!shortName.empty()) names.push_back(shortName);
    switch (valueCompletion(row)) {
      case ValueCompletion::Files: files.insert(files.end(), names.begin(), names.end()); break;
      case ValueCompletion::Folders: folders.insert(folders.end(), names.begin(), names.end()); break;
      case ValueCompletion::Words:
        wordArms += caseArm(names, "_tarvex_offer \"$value\" " + joined(valueWords(row), " ") + "");
        break;
      case ValueCompletion::None: break;
    }
  }
  std::ostringstream out;
  out << "# bash completion for tarvex; generated from the program's option table.\n"
         "\n"
         "# Offers the words after $1 that begin with $1, in any letter case.\n"
         "_tarvex_offer() {\n"
         "  local typed=$1 word; shift\n"
         "  for word; do\n"
         "    [[ ${word,,} == \"${typed,,}\"* ]] && COMPREPLY+=(\"$word\")\n"
         "  done\n"
         "}\n"
         "\n"
         "_tarvex() {\n"
         "  COMPREPLY=()\n"
         "  local line=${COMP_LINE:0:COMP_POINT}\n"
         "  local current=${line##*[[:space:]]}\n"
         "  local option value previous=\n"
         "  ((COMP_CWORD > 0)) && previous=${COMP_WORDS[COMP_CWORD-1]}\n"
         "  if [[ $current == -*=* ]]; then\n"
         "    option=${current%%=*} value=${current#*=}\n"
         "  elif [[ \" " << joined(shortWithValue, " ") << " \" == *\" ${previous,,} \"* ]]; then\n"
         "    option=$previous value=$current\n"
         "  else\n"
         "    if [[ $current == -* ]]; then\n"
         "      _tarvex_offer \"$current\" " << joined(all, " ") << "\n"
         "      [[ ${#COMPREPLY[@]} == 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null\n"
         "    else\n"
         "      compopt -o filenames 2>/dev/null\n"
         "      mapfile -t COMPREPLY < <(compgen -f -- \"$current\")\n"
         "    fi\n"
         "    return\n"
         "  fi\n"
         "  # With \"=\" among the word breaks (the default) only the value is replaced.\n"
         "  local prefix=\n"
         "  [[ $current == *=* && $COMP_WORDBREAKS != *=* ]] && prefix=$option=\n"
         "  case ${option,,} in\n"
      << caseArm(files, "compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -f -- \"$value\")")
      << caseArm(folders, "compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -d -- \"$value\")")
      << wordArms
      << "  esac\n"
         "  [[ -n $prefix ]] && COMPREPLY=(\"${COMPREPLY[@]/#/$prefix}\")\n"
         "}\n"
         "\n"
         "complete -F _tarvex tarvex\n";
  return out.str();
}

}  // namespace

}  // namespace tarvex

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  tarvex::buildOutputFormats();
  tarvex::buildInputFormats();
  if (args.size() == 3 && args[0] == "man") return tarvex::writeManPage(args[1], args[2]);
  if (args.size() == 2 && args[0] == "bash") return tarvex::writeFile(args[1], tarvex::completionScript()) ? 0 : 1;
  std::cerr << "usage: generate_docs man TEMPLATE OUTPUT | bash OUTPUT\n";
  return 2;
}
