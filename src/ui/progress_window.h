// The progress window of an interactive run: it starts the run of the list,
// follows it every 15 ms, lets the user stop the run between files and shows
// the outcome until OK or the close box. A run of many files also shows in
// its body the counts so far, files per second and the time left while it
// goes, and lists each failed file and each warning under "Details".
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <string>
#include <vector>

#include "core/run_state.h"
#include "engine/run/output_conflicts.h"
#include "ui/list_run.h"

class QLabel;
class QPlainTextEdit;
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
  int skipped = 0;
  int failed = 0;
  bool stopped = false;  // the user answered Yes to the stop question
};

class ProgressWindow : public QDialog {
  Q_OBJECT

 public:
  // `manyFiles`: the run of a folder or of several files, with the counts
  // and the details of failed files.
  ProgressWindow(MainWindow& main, int total, bool manyFiles = false);

  // Inputs that added no file to the list, shown among the details.
  void setNotAdded(std::vector<FailedFile> notAdded) { notAdded_ = std::move(notAdded); }

  // Starts the run of `plan` and runs the window's loop until it is closed.
  RunOutcome run(RunPlan plan, ExistsPolicy policy = ExistsPolicy::Overwrite);

  bool workerRunning() const { return workerRunning_; }
  // The naming values the window's next run starts from, once run() is back.
  NamingCounters namingAfter() const { return listRun_.namingAfter(); }
  QLabel* label() const { return label_; }
  QProgressBar* bar() const { return bar_; }
  QPushButton* okButton() const { return ok_; }
  // Only in a run of many files; null otherwise.
  QLabel* countsLabel() const { return counts_; }
  QLabel* rateLabel() const { return rate_; }
  QPushButton* detailsButton() const { return detailsButton_; }
  QPlainTextEdit* details() const { return details_; }
  // The details as plain lines, as a copy of them gives them.
  QString detailsText() const { return detailsText_; }

 protected:
  // The close box and Escape: the stop question while the worker runs.
  void reject() override;

 private:
  void poll();
  void showProgress();
  void showCounts(const ListTally& tally);
  int manyFilesWidth() const;
  void finish();
  void askStop();
  void buildManyFilesPart();
  void placeManyFilesPart(int width, bool detailsOpen);
  void showDetails(bool open);
  void finishManyFiles(const ListTally& tally);
  QString progressText(int index) const;

  MainWindow& main_;
  QLabel* label_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* ok_ = nullptr;
  QLabel* counts_ = nullptr;
  QLabel* rate_ = nullptr;
  QPushButton* detailsButton_ = nullptr;
  QPlainTextEdit* details_ = nullptr;
  QString detailsText_;
  int widestDetailsName_ = 0;  // in pixels: the longest name between two "/" of the details
  std::vector<FailedFile> notAdded_;
  QTimer timer_;
  QElapsedTimer clock_;    // since the run started: files per second
  qint64 rateShownAt_ = -1;  // when the pace line was last redrawn
  RunOutcome outcome_;
  int lastIndex_ = 0;
  int maxLabelChars_ = 50;
  int labelWidth_ = 280;  // the client width less the margins
  double averageCharWidth_ = 7;
  bool workerRunning_ = false;
  ListRun listRun_;  // the run this window shows; its destructor waits for the thread
};

}  // namespace tarvex
