#include "ui/about/window_modes.h"
#include "ui/interface_images.h"  // before Qt: see there

#include <QApplication>

#include "ui/about/snapshot.h"
#include "ui/about/uninstall_survey.h"
#include "ui/desktop_mode.h"

namespace tarvex {

int runUninstallSurveyMode(int argc, char** argv) {
  QApplication app(argc, argv);
  nameTheApplication();
  loadInterfaceImages();
  QApplication::setWindowIcon(programIcon());
  runUninstallSurveyWindow();
  return 0;
}

int runSnapshotMode(int argc, char** argv, const char* folder) {
  // A missing folder: nothing is written, and no window opens either.
  const std::string target = snapshotFolder(folder ? folder : "");
  if (target.empty()) return 0;
  QApplication app(argc, argv);
  nameTheApplication();
  provideDesktopSize(true);
  loadInterfaceImages();
  QApplication::setWindowIcon(programIcon());
  takeMainWindowSnapshot(target);
  provideDesktopSize(false);
  return 0;
}

}  // namespace tarvex
