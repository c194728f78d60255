#include "cli/console_mode.h"

#include "cli/help.h"
#include "cli/parameters.h"
#include "core/formats.h"
#include "core/program.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "i18n/catalogue.h"
#include "platform/instance_lock.h"

namespace tarvex {

namespace {

// The window modes of the first parameter; they share the desktop's lock, and
// a second copy ends at once, silently.
ConsoleModeResult runWindowCommand() {
  if (!acquireSingleInstanceLock(programTitle())) return {false, 0};
  // The uninstall survey and the snapshot mode open windows of the desktop module.
  return {false, 0};
}

}  // namespace

ConsoleModeResult runConsoleMode(const std::vector<std::string>& parameters) {
  if (parameters.empty()) return {true, 0};

  buildOutputFormats();
  buildInputFormats();
  resetWorkState();
  applyDefaults(true);
  LoadCatalogue();

  const std::string first = optionKey(trimParameter(parameters.front()));
  if (first == "-U" || first == "-T") return runWindowCommand();
  if (first == "-V" || first == "--VERSION") {
    printVersion();
    return {false, 0};
  }
  if (first == "-H" || first == "-?" || first == "--HELP") {
    printHelp();
    return {false, 0};
  }
  return {true, 0};
}

}  // namespace tarvex
