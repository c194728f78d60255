// The two window modes of the command line that never open the main window's
// event loop: "-u" (the uninstall survey) and "-t" (pictures of the main window).
#pragma once

namespace tarvex {

// True when Qt has somewhere to show windows: a platform chosen in
// QT_QPA_PLATFORM, an X display or a Wayland display.
bool displayAvailable();

// -u: the survey with its own loop. Without a display it says so on standard
// error and ends. Returns the exit status (0).
int runUninstallSurveyMode(int argc, char** argv);

// -t [folder]: see snapshot.h. Without a display, Qt's offscreen platform is
// chosen. Returns the exit status (0).
int runSnapshotMode(int argc, char** argv, const char* folder);

}  // namespace tarvex
