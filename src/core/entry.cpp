// The process entry: start-up, the choice of run mode and the one shutdown.
#include "cli/console_mode.h"
#include "core/formats.h"
#include "core/program.h"
#include "core/settings.h"
#include "i18n/catalogue.h"
#include "persist/preferences.h"
#include "platform/instance_lock.h"
#include "platform/paths.h"

namespace tarvex {

namespace {

// The desktop start-up. Only here is the lock taken before anything is read:
// it guards the window and the preferences file.
int runDesktopMode() {
  if (!acquireSingleInstanceLock(programTitle())) return shutdown(0);
  ProgramPaths& paths = programPaths();
  paths.applicationDataFolder = ensureApplicationDataFolder(kVendorFolder, kProgramFolder);
  paths.preferencesPath = paths.applicationDataFolder + "config.ini";
  LoadPreferences();
  LoadCatalogue();
  return shutdown(0);
}

}  // namespace

int shutdown(int status) {
  releaseSingleInstanceLock();
  return status;
}

int programMain(int argc, char** argv) {
  fillIconMaps();
  std::vector<std::string> parameters(argv + 1, argv + argc);
  ConsoleModeResult console = runConsoleMode(parameters);
  if (!console.startDesktop) return shutdown(console.status);
  return runDesktopMode();
}

}  // namespace tarvex
