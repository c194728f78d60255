// The two window modes of the command line that never enter the main
// window's event loop: "-u" (the uninstall survey) and "-t" (pictures of the
// main window). The executable has made sure there is a display (for -t,
// Qt's offscreen platform when there is none).
#pragma once

namespace tarvex {

// -u: the survey with its own loop. Returns the exit status (0).
int runUninstallSurveyMode(int argc, char** argv);

// -t [folder]: see snapshot.h. Returns the exit status (0).
int runSnapshotMode(int argc, char** argv, const char* folder);

}  // namespace tarvex
