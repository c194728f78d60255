// The progress window of an interactive run: it starts the conversion
// worker, follows ProgressShare every 15 ms, lets the user stop the run
// between files and shows the outcome until OK or the close box.
#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>

#include "core/run_state.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tarvex {

class MainWindow;

// The first and last (maximum - 3) / 2 characters around "..." when `text`
// is longer than `maximum`; otherwise `text` unchanged.
QString shortenMiddle(const QString& text, int maximum);

struct RunOutcome {
  int total = 0;
  int converted = 0;
  bool stopped = false;  // the user answered Yes to the stop question
};

class ProgressWindow : public QDialog {
  Q_OBJECT

 public:
  ProgressWindow(MainWindow& main, int total);

  // Starts the worker on `plan` and runs the window's loop until it is closed.
  RunOutcome run(RunPlan plan);

  bool workerRunning() const { return workerRunning_; }
  QLabel* label() const { return label_; }
  QProgressBar* bar() const { return bar_; }
  QPushButton* okButton() const { return ok_; }

 protected:
  // The close box and Escape: the stop question while the worker runs.
  void reject() override;

 private:
  void poll();
  void showProgress();
  void finish();
  void askStop();
  QString progressText(int index) const;

  MainWindow& main_;
  QLabel* label_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* ok_ = nullptr;
  QTimer timer_;
  RunOutcome outcome_;
  int lastIndex_ = 0;
  int maxLabelChars_ = 50;
  double averageCharWidth_ = 7;
  bool workerRunning_ = false;
};

}  // namespace tarvex
