// The interface between the executable and the desktop module libtarvex_ui.so
// (Qt behind it). Both sides include this header; it names no Qt type. The
// module takes the program's own code (settings, catalogue, engine, worker)
// from the executable, which exports it, so both see one settings record.
#pragma once

#include <string>
#include <vector>

namespace tarvex {

// Bumped whenever the table below changes, so a stale module is refused.
inline constexpr int kUiApiVersion = 2;
inline constexpr const char* kUiModuleFile = "libtarvex_ui.so";
inline constexpr const char* kUiApiSymbol = "tarvex_ui_api";

struct UiApi {
  int version;

  // The desktop mode: the application object, the application-data folder,
  // the preferences and the catalogue (loaded once the desktop's size is
  // known), icons and theme, the main window, the event loop and the exit
  // sequence up to the preferences save. `paths`, the files and folders of
  // the command line, are the input, as a drop. Returns the exit status.
  int (*runDesktop)(int argc, char** argv, const std::vector<std::string>& paths);
  // -t: pictures of the main window with example content, saved in `folder`.
  int (*runSnapshot)(int argc, char** argv, const char* folder);
  // -u: the uninstall survey window.
  int (*runUninstallSurvey)(int argc, char** argv);
};

using UiApiEntry = const UiApi* (*)();

}  // namespace tarvex
