#include "ui/desktop_mode.h"
#include "ui/interface_images.h"  // before Qt: see there

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <system_error>
#include <thread>

#include <fontconfig/fontconfig.h>

#include "core/program.h"
#include "i18n/catalogue.h"
#include "persist/preferences.h"
#include "platform/console.h"
#include "platform/desktop.h"
#include "platform/paths.h"
#include "ui/main_window.h"
#include "ui/messages.h"

namespace tarvex {

namespace {

DesktopSize primaryScreenSize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  return {screen->size().width(), screen->size().height()};
}

// For timing the start-up (bench/desktop.sh): the window closes itself once
// it has been exposed, and the preferences are not saved (what is timed is
// the way to the window, not the disk).
class ExitWhenShown : public QObject {
 public:
  explicit ExitWhenShown(MainWindow& window) : window_(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && window_.windowHandle() && window_.windowHandle()->isExposed())
      QTimer::singleShot(0, &window_, &MainWindow::close);
    return QObject::eventFilter(watched, event);
  }

 private:
  MainWindow& window_;
};

}  // namespace

void loadDesktopState() {
  ProgramPaths& paths = programPaths();
  paths.applicationDataFolder = ensureApplicationDataFolder(kVendorFolder, kProgramFolder);
  paths.preferencesPath = paths.applicationDataFolder + "config.ini";
  LoadPreferences();
  LoadCatalogue();
}

bool platformPluginAvailable() {
  const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
  if (!platform.startsWith("wayland")) return true;
  const QDir plugins(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms");
  if (!plugins.entryList({"libqwayland*.so"}, QDir::Files).isEmpty()) return true;
  writeErrorLine("tarvex: the window cannot open: Wayland is asked for and Qt's Wayland plugin is not "
                 "installed (Debian: qt6-wayland); the console mode works without a display: tarvex -i FILE [options]");
  return false;
}

void provideDesktopSize(bool on) { setDesktopSizeProvider(on ? primaryScreenSize : nullptr); }

// The first parameter that names an existing file: the desktop entry starts
// the program with the files a file manager opens with it. Parameters for the
// console (options, their values, folders) are passed over.
QString firstFileParameter() {
  const QStringList parameters = QCoreApplication::arguments().mid(1);
  for (const QString& parameter : parameters)
    if (!parameter.startsWith('-') && QFileInfo(parameter).isFile()) return QFileInfo(parameter).absoluteFilePath();
  return {};
}

int runDesktop(int argc, char** argv) {
  if (!platformPluginAvailable()) return 1;
  static int qtArgc;
  qtArgc = argc;
  // Fontconfig reads its cache while the application object connects to the
  // display: the first menu would otherwise wait for it. Only a head start.
  std::thread fonts;
  try {
    fonts = std::thread([] { FcInit(); });
  } catch (const std::system_error&) {
  }
  QApplication app(qtArgc, argv);
  if (fonts.joinable()) fonts.join();
  provideDesktopSize(true);
  loadDesktopState();
  loadInterfaceImages();
  QApplication::setWindowIcon(programIcon());
  bool timingRun = false;
  {
    MainWindow window;
    bindMessageBoxes(&window);
    ExitWhenShown exitWhenShown(window);
    const char* exitSwitch = std::getenv("TARVEX_EXIT_WHEN_SHOWN");
    timingRun = exitSwitch && *exitSwitch && std::string_view(exitSwitch) != "0";
    window.initialiseAfterCreation(!timingRun);
    // Taken as a drop of that one file: the input field and the proposed folder.
    if (const QString file = firstFileParameter(); !file.isEmpty()) window.dropPaths({file});
    if (timingRun && window.windowHandle()) window.windowHandle()->installEventFilter(&exitWhenShown);
    QApplication::exec();
    unbindMessageBoxes();
  }
  if (!timingRun) finishDesktopSession();
  provideDesktopSize(false);
  return 0;
}

}  // namespace tarvex
