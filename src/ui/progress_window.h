// The progress window of an interactive run: it starts the run of the list,
// follows it every 15 ms, lets the user stop the run between files and shows
// the outcome until OK or the close box. A run of many files also counts the
// skipped and failed ones and lists each failed file under "Details".
#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>

#include <string>
#include <vector>

#include "core/run_state.h"
#include "engine/output_conflicts.h"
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
  QLabel* label() const { return label_; }
  QProgressBar* bar() const { return bar_; }
  QPushButton* okButton() const { return ok_; }
  // Only in a run of many files; null otherwise.
  QLabel* countsLabel() const { return counts_; }
  QPushButton* detailsButton() const { return detailsButton_; }
  QPlainTextEdit* details() const { return details_; }

 protected:
  // The close box and Escape: the stop question while the worker runs.
  void reject() override;

 private:
  void poll();
  void showProgress();
  void finish();
  void askStop();
  void buildManyFilesPart();
  void showDetails(bool open);
  void finishManyFiles(const ListTally& tally);
  QString progressText(int index) const;

  MainWindow& main_;
  QLabel* label_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* ok_ = nullptr;
  QLabel* counts_ = nullptr;
  QPushButton* detailsButton_ = nullptr;
  QPlainTextEdit* details_ = nullptr;
  std::vector<FailedFile> notAdded_;
  QTimer timer_;
  RunOutcome outcome_;
  int lastIndex_ = 0;
  int maxLabelChars_ = 50;
  double averageCharWidth_ = 7;
  bool workerRunning_ = false;
};

}  // namespace tarvex
