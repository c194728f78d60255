// Shared by the main window's QTest programs: a fresh program state per
// test, recorded message boxes, and drivers that answer the modal windows.
#pragma once

#include "gfx/image_sets.h"  // before Qt: its "slots" macro
#include "ui/interface_images.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <sched.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/formats.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "engine/run/worker.h"
#include "i18n/catalogue.h"
#include "core/input_files.h"
#include "platform/paths.h"
#include "ui/messages.h"
#include "support/bmp_fixture.h"
#include "support/program.h"
#include "ui/main_window.h"
#include "ui/progress_window.h"
#include "persist/session.h"

namespace tarvex::test {

// The message boxes ShowWarning and ShowError would have shown.
inline std::vector<std::string>& shownMessages() {
  static std::vector<std::string> messages;
  return messages;
}

// Defaults of the desktop mode, a fresh work state, the built-in pictures.
inline void freshProgramState() {
  static bool once = [] {
    LoadCatalogue();
    fillIconMaps(programImages());
    loadBuiltinImages(programImages());
    return true;
  }();
  (void)once;
  applyDefaults(false);
  buildOutputFormats();
  buildInputFormats();
  resetWorkState();
  shownMessages().clear();
  setMessageHandler([](MessageKind, std::string_view, std::string_view text) {
    shownMessages().emplace_back(text);
  });
}

// A main window after the post-window initialisation, and a temporary
// folder for its files; both fresh for each test (start() in init()).
class WindowBench {
 public:
  void start() {
    freshProgramState();
    dir_ = std::make_unique<TempDir>();
  }
  // Opens the window's pause gate, as a test that closed it may not have.
  void resumeRuns() {
    if (window_) window_->pauseGate().resume();
  }
  void stop() {
    window_.reset();
    dir_.reset();
  }
  MainWindow& openWindow() {
    window_ = std::make_unique<MainWindow>();
    window_->initialiseAfterCreation(false);
    QCoreApplication::processEvents();
    return *window_;
  }
  const TempDir& dir() const { return *dir_; }
  // A bitmap in the folder (its sub-folders made); its path.
  std::string bitmap(const std::string& name, const BmpSpec& spec = {}) {
    const std::filesystem::path path = *dir_ / name;
    std::filesystem::create_directories(path.parent_path());
    writeBmp(path, spec);
    return path.string();
  }
  // A folder in the folder; its path ending in "/".
  std::string folder(const std::string& name) {
    const std::filesystem::path path = *dir_ / name;
    std::filesystem::create_directories(path);
    return path.string() + "/";
  }

 private:
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<TempDir> dir_;
};

// The window's pool takes as many workers as this thread may use processors:
// pinned to one, the run converts one file at a time.
class OneProcessor {
 public:
  OneProcessor() {
    sched_getaffinity(0, sizeof before_, &before_);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &before_)) {
        CPU_SET(cpu, &one);
        break;
      }
    sched_setaffinity(0, sizeof one, &one);
  }
  ~OneProcessor() { sched_setaffinity(0, sizeof before_, &before_); }
  OneProcessor(const OneProcessor&) = delete;
  OneProcessor& operator=(const OneProcessor&) = delete;

 private:
  cpu_set_t before_;
};

// Calls `step` every few milliseconds until it returns true.
inline void whenReady(std::function<bool()> step) {
  QTimer* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, step] {
    if (!step()) return;
    timer->stop();
    timer->deleteLater();
  });
  timer->start();
}

// Answers the next modal message box with `button`.
inline void answerNextQuestion(QMessageBox::StandardButton button) {
  whenReady([button] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return false;
    box->button(button)->click();
    return true;
  });
}

inline ProgressWindow* openProgressWindow() {
  return qobject_cast<ProgressWindow*>(QApplication::activeModalWidget());
}

// What the progress window showed when the run had ended.
struct FinishedProgress {
  QString title;
  QString label;
  int bar = -1;
  int barMaximum = -1;
  bool okEnabledWhileRunning = false;  // a fault: OK must wait for the end
  // A run of many files only:
  QString counts;
  QString details;
  bool detailsEnabled = false;
  bool detailsSelectable = false;
};

// Presses OK once the run has ended, after noting what the window showed.
inline void closeProgressWhenDone(FinishedProgress& seen) {
  whenReady([&seen] {
    ProgressWindow* window = openProgressWindow();
    if (!window) return false;
    if (window->workerRunning()) {
      seen.okEnabledWhileRunning = seen.okEnabledWhileRunning || window->okButton()->isEnabled();
      return false;
    }
    seen.title = window->windowTitle();
    seen.label = window->label()->text();
    seen.bar = window->bar()->value();
    seen.barMaximum = window->bar()->maximum();
    if (window->countsLabel()) {
      seen.counts = window->countsLabel()->text();
      seen.details = window->detailsText();
      seen.detailsEnabled = window->detailsButton()->isEnabled();
      seen.detailsSelectable = window->details()->isReadOnly() &&
                               (window->details()->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    }
    window->okButton()->click();
    return true;
  });
}

}  // namespace tarvex::test
