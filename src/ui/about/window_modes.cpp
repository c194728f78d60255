#include "ui/about/window_modes.h"

#include <QApplication>
#include <cstdlib>

#include "platform/console.h"
#include "ui/about/snapshot.h"
#include "ui/about/uninstall_survey.h"
#include "ui/messages.h"

namespace tarvex {

namespace {

bool environmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

bool displayAvailable() {
  return environmentSet("QT_QPA_PLATFORM") || environmentSet("DISPLAY") || environmentSet("WAYLAND_DISPLAY");
}

int runUninstallSurveyMode(int argc, char** argv) {
  if (!displayAvailable()) {
    writeErrorLine("tarvex: no display to show the uninstall survey on");
    return 0;
  }
  QApplication app(argc, argv);
  runUninstallSurveyWindow();
  return 0;
}

int runSnapshotMode(int argc, char** argv, const char* folder) {
  // The pictures need no screen: without one, draw offscreen.
  if (!displayAvailable()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  takeMainWindowSnapshot(folder ? folder : "");
  return 0;
}

}  // namespace tarvex
