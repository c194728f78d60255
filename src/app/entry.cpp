// The process entry: start-up, the choice of run mode and the one shutdown.
#include "app/entry.h"

#include <string>
#include <vector>

#include "cli/console_mode.h"
#include "core/program.h"
#include "platform/console.h"
#include "platform/data_folder.h"
#include "platform/display.h"
#include "platform/instance_handover.h"
#include "platform/instance_lock.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/stop_signals.h"
#include "ui/ui_api.h"

namespace tarvex {

namespace {

// The desktop module, loaded only by the window modes (Qt costs start-up time
// that a console run must not pay). nullptr, with a line on standard error,
// when it cannot be loaded.
const UiApi* loadUiApi() {
  std::string error;
  void* entry = loadModuleSymbol(kUiModuleFile, kUiApiSymbol, &error);
  const UiApi* api = entry ? reinterpret_cast<UiApiEntry>(entry)() : nullptr;
  if (api && api->version == kUiApiVersion) return api;
  writeErrorLine("tarvex: the desktop module " + modulePath(kUiModuleFile) + " cannot be loaded" +
                 (error.empty() ? std::string() : ": " + error));
  writeErrorLine("tarvex: the console mode works without it: tarvex -i FILE [options]");
  return nullptr;
}

// A window mode without a display ends with one line, never in the toolkit's
// own abort; the snapshot pictures need no screen and are drawn offscreen.
bool displayAvailable(WindowMode mode) {
  std::string problem;
  if (prepareDisplay(problem)) return true;
  if (mode == WindowMode::Snapshot) {
    useOffscreenPlatform();
    return true;
  }
  writeErrorLine("tarvex: the window cannot open: " + problem +
                 "; the console mode works without a display: tarvex -i FILE [options]");
  return false;
}

// A second start, while a copy holds the lock, ends at once and silently,
// after handing its files to the open window. A start whose files the
// window did not take says so and ends with 1: they went nowhere.
int handOverToOpenWindow(const ConsoleModeResult& console) {
  if (console.window != WindowMode::Desktop || console.windowPaths.empty()) return 0;
  if (handPathsToOpenWindow(programTitle(), console.windowPaths)) return 0;
  writeErrorLine("tarvex: another copy of the program is open and did not take the files handed to it; "
                 "they are not opened");
  return 1;
}

// The window modes. Only here is the lock taken before anything is read: it
// guards the window and the preferences file. The desktop module reads the
// preferences under it. A lock that cannot be this user's own (a shared
// folder taken by another user) is not used: the window opens, and says so.
int runWindowMode(const ConsoleModeResult& console, int argc, char** argv) {
  std::string problem;
  switch (acquireSingleInstanceLock(programTitle(), &problem)) {
    case LockOutcome::Taken:
      break;
    case LockOutcome::HeldElsewhere:
      return handOverToOpenWindow(console);
    case LockOutcome::Unavailable:
      writeErrorLine("tarvex: " + problem + "; the window opens without the single-instance lock");
      break;
  }
  if (!displayAvailable(console.window)) return 1;
  if (!console.windowNote.empty()) writeErrorLine(console.windowNote);
  const UiApi* ui = loadUiApi();
  if (!ui) return 1;
  switch (console.window) {
    case WindowMode::Desktop:
      return ui->runDesktop(argc, argv, console.windowPaths);
    case WindowMode::Snapshot:
      return ui->runSnapshot(argc, argv, console.snapshotFolder.c_str());
    case WindowMode::UninstallSurvey:
      return ui->runUninstallSurvey(argc, argv);
    case WindowMode::None:
      break;
  }
  return console.status;
}

}  // namespace

int shutdown(int status) {
  releaseSingleInstanceLock();
  return status;
}

int programMain(int argc, char** argv) {
  ignoreFileSizeSignal();
  fillIconMaps();
  std::vector<std::string> parameters(argv + 1, argv + argc);
  ConsoleModeResult console = runConsoleMode(parameters);
  if (console.window == WindowMode::None) return shutdown(console.status);
  return shutdown(runWindowMode(console, argc, argv));
}

}  // namespace tarvex
