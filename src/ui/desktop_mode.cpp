#include "ui/desktop_mode.h"
#include "ui/interface_images.h"  // before Qt: see there

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdlib>

#include "core/program.h"
#include "i18n/catalogue.h"
#include "persist/preferences.h"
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

// For timing the start-up (bench/desktop.sh): the window closes itself, by
// the ordinary exit sequence, once it has been exposed.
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

void provideDesktopSize(bool on) { setDesktopSizeProvider(on ? primaryScreenSize : nullptr); }

int runDesktop(int argc, char** argv) {
  static int qtArgc;
  qtArgc = argc;
  QApplication app(qtArgc, argv);
  provideDesktopSize(true);
  loadDesktopState();
  loadInterfaceImages();
  QApplication::setWindowIcon(programIcon());
  {
    MainWindow window;
    bindMessageBoxes(&window);
    ExitWhenShown exitWhenShown(window);
    const char* exitSwitch = std::getenv("TARVEX_EXIT_WHEN_SHOWN");
    const bool timingRun = exitSwitch && *exitSwitch && std::string_view(exitSwitch) != "0";
    window.initialiseAfterCreation(!timingRun);
    if (timingRun && window.windowHandle()) window.windowHandle()->installEventFilter(&exitWhenShown);
    QApplication::exec();
    unbindMessageBoxes();
  }
  finishDesktopSession();
  provideDesktopSize(false);
  return 0;
}

}  // namespace tarvex
