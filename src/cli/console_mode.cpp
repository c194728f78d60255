#include "cli/console_mode.h"

#include "cli/console_batch.h"
#include "cli/help.h"
#include "cli/notices.h"
#include "cli/options.h"
#include "cli/parameters.h"
#include "cli/parser.h"
#include "core/formats.h"
#include "core/program.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/text.h"
#include "i18n/catalogue.h"
#include "platform/console.h"
#include "platform/instance_handover.h"
#include "platform/paths.h"

namespace tarvex {

namespace {

// -t's folder: the mode writes nothing into a folder that is not there; the
// line says why.
std::string snapshotFolderNote(const std::string& given) {
  if (given.empty()) return {};
  const std::string folder = withTrailingSlash(given);
  if (isFolder(folder)) return {};
  return "tarvex: snapshot folder " + absolutePath(folder) + " " + folderProblem(folder) +
         "; no pictures are written (folders are not created)";
}

// The window modes of the first parameter: -u, and -t with its optional folder.
ConsoleModeResult windowCommand(FirstCommand command, const std::vector<std::string>& parameters) {
  if (command == FirstCommand::Uninstall) return {.window = WindowMode::UninstallSurvey};
  const std::string folder = parameters.size() > 1 ? parameters[1] : std::string();
  return {.window = WindowMode::Snapshot, .snapshotFolder = folder, .windowNote = snapshotFolderNote(folder)};
}

// Options without -i: the window opens and takes its settings from its own
// preferences, so the options given do nothing; one line says which.
std::string windowOptionsNote(const std::vector<std::string>& parameters) {
  std::vector<std::string> options;
  for (const std::string& parameter : parameters) {
    const std::string trimmed = trimParameter(parameter);
    if (trimmed.starts_with('-')) options.push_back(trimmed.substr(0, trimmed.find('=')));
  }
  if (options.empty()) return {};
  return "tarvex: warning: " + joinWords(options, ", ") + (options.size() == 1 ? " is" : " are") +
         " read only by a console run with -i; the window opens without " + (options.size() == 1 ? "it" : "them");
}

// The four banner lines: title, notice ("(c)" for the sign), web address, a blank.
void printBanner() {
  std::string notice(kNoticeLine);
  const std::string sign = "\xC2\xA9";
  if (size_t at = notice.find(sign); at != std::string::npos) notice.replace(at, sign.size(), "(c)");
  writeLine(programTitle());
  writeLine(notice);
  writeLine(kVendorWebAddress);
  writeLine(" ");
}

// Exit status for scripts: 0 only when no file failed, 130 (as a shell
// reports an interrupted command) when a signal stopped the run.
int exitStatus(BatchOutcome outcome) {
  if (outcome == BatchOutcome::Interrupted) return 130;
  return outcome == BatchOutcome::Converted ? 0 : 1;
}

}  // namespace

ConsoleModeResult runConsoleMode(const std::vector<std::string>& parameters) {
  if (parameters.empty()) return {.window = WindowMode::Desktop};

  buildOutputFormats();
  buildInputFormats();
  rebuildInputFileExtensions();
  ConversionSettings defaults;
  applyDefaults(defaults, true);
  LoadCatalogue();

  switch (const FirstCommand command = firstCommand(optionKey(trimParameter(parameters.front())))) {
    case FirstCommand::Uninstall:
    case FirstCommand::Snapshot: return windowCommand(command, parameters);
    case FirstCommand::Version: printVersion(); return {};
    case FirstCommand::Help: printHelp(); return {};
    case FirstCommand::None: break;
  }

  ParseResult parsed = parseParameters(parameters, defaults);
  // Without -i the desktop starts and reads its own preferences: the notes
  // are about a console run only.
  if (parsed.error.empty() && !parsed.batch.inputGiven)
    return {.window = WindowMode::Desktop,
            .windowNote = windowOptionsNote(parameters),
            .windowPaths = fileParameters(parsed.words)};
  for (const std::string& warning : parsed.notes.warnings) printWarning(warning);
  if (!parsed.error.empty()) {
    setConsoleTitle(programTitle());
    writeLine("Error: " + parsed.error);
    if (!parsed.notes.reason.empty()) printReason(parsed.notes.reason);
    if (parsed.pause) waitForKey();
    return {.window = WindowMode::None, .status = 1};
  }

  setConsoleTitle(programTitle());
  // JSON on standard output is for scripts: nothing else goes there.
  if (!parsed.quiet && !parsed.batch.json) printBanner();
  BatchOutcome outcome = runConsoleBatch(parsed.quiet, parsed.batch);
  if (parsed.pause) {
    writeLine("Press any key to exit.");
    waitForKey();
  }
  return {.window = WindowMode::None, .status = exitStatus(outcome)};
}

}  // namespace tarvex
