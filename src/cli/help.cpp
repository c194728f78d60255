#include "cli/help.h"

#include "core/formats.h"
#include "core/program.h"
#include "core/random.h"
#include "i18n/catalogue.h"
#include "platform/console.h"
#include "platform/paths.h"

namespace tarvex {

namespace {

// clang-format off
const char* const kHelpText[] = {
  " ",
  "Usage: %s1% -i <filename> [options]",
  " ",
  "  %s1% -i example.%s2%",
  "  %s1% -i /tmp/example.%s2%",
  "  %s1% -i /tmp/example.%s2% -o /tmp/converted",
  "  %s1% -i /tmp/example.%s2% -o /tmp/converted --jpg-quality=95",
  " ",
  "Options:",
  " ",
  "  -h, -?, --help            Display this help and exit",
  "  -i FILE, --input=FILE     Set input file",
  "  -o PATH, --output=PATH    Set output folder",
  "  -c STR, --conversion=STR  Set output extension, STR = (jpg | bmp | ...)",
  " ",
  "Many files:",
  " ",
  "  -i DIR, -i FILE...        Convert a folder tree or several files at once",
  "  --files-from=FILE         Convert the paths listed in FILE, one a line",
  "  --files0-from=FILE        Convert the paths in FILE, each ended by a NUL",
  "  --no-subfolders           Write every output straight into the output folder",
  "  --exists=STR              STR = (overwrite | skip | rename | update | fail)",
  "  -j NUM, --jobs=NUM        Convert NUM files at once (default: all processors)",
  "  --max-memory=SIZE         Memory for the files at once, SIZE = 512M, 2G, ...",
  "  --progress=STR            Progress line, STR = (auto | always | never)",
  "  --json                    Write one JSON object a line to stdout",
  "  --dry-run                 Say what would be done, and write nothing",
  " ",
  "Advanced options:",
  " ",
  "  --width=NUM               Set output image width",
  "  --height=NUM              Set output image height",
  "  --filename-mask=STR       Define output filename format",
  "  --flip-horizontal         Flip output image horizontally",
  "  --flip-vertical           Flip output image vertically",
  "  --brightness=NUM          Set output image brightness, NUM = -100..100",
  "  --contrast=NUM            Set output image contrast, NUM = -100..100",
  "  --gamma=NUM               Set output image gamma, NUM = 0.01..9.99",
  "  --invert                  Invert output image",
  "  --greyscale               Greyscale output image",
  "  --profile=FILE            Set configuration file with required settings",
  "    ...                     Refer documentation for all available options",
  " ",
  "Other options:",
  " ",
  "  -q, --quiet               Don't print status messages to stdout",
  "  -d, --debug               Print debug information to stdout",
  "  -p, --pause               Pause at exit",
  "  -v, --version             Display version information and exit",
};
// clang-format on

std::string randomInputExtension() {
  const std::vector<std::string>& keys = formats().inputExtensions;
  if (keys.empty()) return {};
  return keys[static_cast<size_t>(randomNumber(0, static_cast<int>(keys.size()) - 1))];
}

}  // namespace

std::vector<std::string> helpLines(const std::string& programName) {
  std::vector<std::string> lines;
  for (const char* line : kHelpText) {
    std::string text = line;
    // Each example line draws its own extension.
    std::string extension = text.find("%s2%") != std::string::npos ? randomInputExtension() : "";
    lines.push_back(FormatText(text, programName, extension, "", ""));
  }
  return lines;
}

void printHelp() {
  setConsoleTitle(programTitle());
  for (const std::string& line : helpLines(stemPart(fileNamePart(programPath())))) writeLine(line);
}

void printVersion() {
  setConsoleTitle(programTitle());
  writeLine(formatVersion(kProgramVersion));
}

}  // namespace tarvex
