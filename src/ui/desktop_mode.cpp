#include "ui/desktop_mode.h"
#include "ui/interface_images.h"  // before Qt: see there

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include <fontconfig/fontconfig.h>

#include "core/program.h"
#include "i18n/catalogue.h"
#include "persist/preferences.h"
#include "platform/console.h"
#include "platform/desktop.h"
#include "platform/instance_handover.h"
#include "platform/paths.h"
#include "ui/list_run.h"
#include "ui/main_window.h"
#include "ui/messages.h"
#include "ui/on_screen.h"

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

// Files handed over by a second start (tarvex photo.bmp while the window is
// open): taken as a drop once no other window of the program is in the way
// (the Preferences window, a conversion) and no run is listing its inputs,
// then the main window comes to the front.
class HandoverReceiver : public QObject {
 public:
  explicit HandoverReceiver(MainWindow& window) : window_(window), inbox_(programTitle()) {
    retry_.setInterval(kRetryMs);
    connect(&retry_, &QTimer::timeout, this, &HandoverReceiver::deliver);
    if (!inbox_.listening()) return;
    // One notifier for the listener and every connection: the inbox is read
    // as data comes, so a client that sends nothing never holds the window.
    notifier_ = std::make_unique<QSocketNotifier>(static_cast<qintptr>(inbox_.descriptor()), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &HandoverReceiver::receive);
  }

 private:
  static constexpr int kRetryMs = 200;

  void receive() {
    std::vector<std::vector<std::string>> lists = inbox_.take();
    if (lists.empty()) return;
    pending_ = std::move(lists.back());  // the newest start counts
    deliver();
  }

  void deliver() {
    if (QApplication::activeModalWidget() || listingInputs()) {
      retry_.start();
      return;
    }
    retry_.stop();
    QStringList paths;
    for (const std::string& path : pending_) paths << toQString(path);
    pending_.clear();
    if (paths.isEmpty()) return;
    window_.dropPaths(paths);
    window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
    window_.show();
    window_.raise();
    window_.activateWindow();
  }

  MainWindow& window_;
  HandoverInbox inbox_;
  std::unique_ptr<QSocketNotifier> notifier_;  // after inbox_: gone before its descriptor is closed
  std::vector<std::string> pending_;
  QTimer retry_;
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

void nameTheApplication() {
  // The class of the windows (WM_CLASS) and the Wayland application id:
  // docks match them with the desktop entry, which says StartupWMClass.
  QCoreApplication::setApplicationName(toQString(kDesktopEntryName));
  QGuiApplication::setDesktopFileName(toQString(kDesktopEntryName));
}

int runDesktop(int argc, char** argv, const std::vector<std::string>& paths) {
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
  nameTheApplication();
  OnScreenGuard onScreen;
  app.installEventFilter(&onScreen);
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
    // Listening before the start-up update check, whose question may wait.
    HandoverReceiver handover(window);
    window.initialiseAfterCreation(!timingRun);
    // The files a file manager opens with the program, taken as a drop: all
    // of them are the input, the first one's folder proposed.
    QStringList files;
    for (const std::string& path : paths) files << toQString(path);
    if (!files.isEmpty()) window.dropPaths(files);
    if (timingRun && window.windowHandle()) window.windowHandle()->installEventFilter(&exitWhenShown);
    QApplication::exec();
    unbindMessageBoxes();
  }
  if (!timingRun) finishDesktopSession();
  provideDesktopSize(false);
  return 0;
}

}  // namespace tarvex
