#include "ui/progress_window.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextOption>
#include <string>
#include <utility>

#include "core/run_state.h"
#include "engine/worker.h"
#include "i18n/catalogue.h"
#include "ui/list_run.h"
#include "ui/main_window.h"
#include "ui/messages.h"

namespace tarvex {

namespace {

constexpr int kPollMilliseconds = 15;
constexpr int kLabelWidth = 280;
// A run of many files: the counts line under the bar, OK and Details side by
// side, and the details area that opens below them.
constexpr int kManyFilesHeight = 120;
constexpr int kDetailsHeight = 150;

QString msgText(std::string_view key) { return toQString(LookupText("Msg", key)); }

}  // namespace

QString shortenMiddle(const QString& text, int maximum) {
  if (text.isEmpty() || text.size() <= maximum) return text;
  const int half = std::max(0, (maximum - 3) / 2);
  return text.left(half) + "..." + text.right(half);
}

ProgressWindow::ProgressWindow(MainWindow& main, int total, bool manyFiles) : QDialog(&main), main_(main) {
  outcome_.total = total;
  setWindowTitle(toQString(LookupText("Dialog", "Convert Progress")));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(300, 110);
  setModal(true);
  label_ = new QLabel(this);
  label_->setGeometry(10, 13, kLabelWidth, 20);
  bar_ = new QProgressBar(this);
  bar_->setGeometry(10, 40, 280, 20);
  bar_->setRange(0, total + 1);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  bar_->setAccessibleName(windowTitle());
  ok_ = new QPushButton(toQString(LookupText("Dialog", "OK")), this);
  ok_->setGeometry(110, 75, 80, 25);
  ok_->setEnabled(false);
  connect(ok_, &QPushButton::clicked, this, [this] {
    if (!workerRunning_) accept();
  });
  if (manyFiles) buildManyFilesPart();
  // Centred on the main window.
  move(main.geometry().center() - QPoint(width() / 2, height() / 2));
  const QFontMetrics metrics(label_->font());
  averageCharWidth_ = metrics.horizontalAdvance(QStringLiteral("abc123:\\-")) / 9.0;
  if (averageCharWidth_ <= 0) averageCharWidth_ = 7;
  maxLabelChars_ = static_cast<int>((300 - 20) / averageCharWidth_);
  timer_.setInterval(kPollMilliseconds);
  connect(&timer_, &QTimer::timeout, this, &ProgressWindow::poll);
}

void ProgressWindow::buildManyFilesPart() {
  setFixedSize(300, kManyFilesHeight);
  counts_ = new QLabel(this);
  counts_->setGeometry(10, 62, kLabelWidth, 18);
  ok_->setGeometry(60, 87, 80, 25);
  detailsButton_ = new QPushButton(toQString(LookupText("Dialog", "Details")), this);
  detailsButton_->setGeometry(160, 87, 80, 25);
  detailsButton_->setCheckable(true);
  detailsButton_->setEnabled(false);
  details_ = new QPlainTextEdit(this);
  details_->setGeometry(10, kManyFilesHeight, kLabelWidth, kDetailsHeight - 10);
  details_->setReadOnly(true);  // still selectable and copyable
  details_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // Long paths wrap anywhere, so each reason is in sight without scrolling.
  details_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  details_->setAccessibleName(detailsButton_->text());
  details_->hide();
  connect(detailsButton_, &QPushButton::toggled, this, &ProgressWindow::showDetails);
}

void ProgressWindow::showDetails(bool open) {
  details_->setVisible(open);
  setFixedSize(300, kManyFilesHeight + (open ? kDetailsHeight : 0));
  if (open) details_->setFocus();
}

RunOutcome ProgressWindow::run(RunPlan plan, ExistsPolicy policy) {
  // Only a list makes folders: one file goes where it always went.
  workerRunning_ = startListRun(std::move(plan), policy, counts_ != nullptr);
  if (workerRunning_) {
    timer_.start();
  } else {
    outcome_.stopped = true;
    QMetaObject::invokeMethod(this, &ProgressWindow::finish, Qt::QueuedConnection);
  }
  exec();
  timer_.stop();
  main_.activateWindow();
  main_.setFocus();
  return outcome_;
}

QString ProgressWindow::progressText(int index) const {
  return toQString(FormatText(LookupText("Msg", "Progress"), std::to_string(index), std::to_string(outcome_.total)));
}

void ProgressWindow::poll() {
  if (!workerRunning_) return;
  if (listRunAlive()) {
    showProgress();
  } else {
    finish();
  }
}

// The file being converted, when a new one has started.
void ProgressWindow::showProgress() {
  const ListTally tally = listTally(false);
  const int index = tally.currentIndex;
  QString file = toQString(tally.currentFile);
  if (index <= lastIndex_) return;
  lastIndex_ = index;
  setWindowTitle(toQString(LookupText("Dialog", "Convert Progress")) + " " + progressText(index));
  label_->setToolTip(file);
  if (file.size() * averageCharWidth_ > kLabelWidth) file = shortenMiddle(file, maxLabelChars_);
  label_->setText(file);
  bar_->setValue(index);
}

void ProgressWindow::finish() {
  if (workerRunning_) {
    showProgress();  // a file that started and ended between two polls
    waitForListRun();
  }
  workerRunning_ = false;
  timer_.stop();
  const ListTally tally = listTally();
  outcome_.converted = tally.converted;
  outcome_.skipped = tally.skipped;
  outcome_.failed = tally.failed;
  const std::string lastInput = tally.failures.empty() ? std::string() : tally.failures.back().input;
  const std::string lastFailure = tally.failures.empty() ? std::string() : tally.failures.back().reason;
  QString status;
  if (outcome_.stopped) {
    status = msgText("Conversion is not complete");
    setWindowTitle(status + " " + progressText(lastIndex_));
    label_->setText(status);
  } else {
    status = msgText("Conversion complete");
    setWindowTitle(status + " " + progressText(lastIndex_));
    label_->setText(toQString(FormatText(LookupText("Msg", "Files converted"), std::to_string(outcome_.converted),
                                         std::to_string(outcome_.total))));
    bar_->setValue(outcome_.total + 1);
  }
  label_->setToolTip(QString());
  if (counts_) {
    finishManyFiles(tally);
    status += QStringLiteral(" \u2013 ") + (outcome_.stopped ? counts_->text() : label_->text());
    if (!outcome_.stopped && !counts_->text().isEmpty()) status += ", " + counts_->text();
  } else if (outcome_.converted < outcome_.total && !lastFailure.empty()) {
    // Why the file was not converted, when the pipeline said so.
    const QString reason = QFileInfo(toQString(lastInput)).fileName() + ": " + toQString(lastFailure);
    status += QStringLiteral(" \u2013 ") + reason;
    label_->setToolTip(reason);
  } else if (outcome_.skipped > 0) {
    // The one file was left alone: its output was there already.
    status += QStringLiteral(" \u2013 ") +
              toQString(FormatText(LookupText("Msg", "Files skipped"), std::to_string(outcome_.skipped)));
  }
  main_.setStatusText(status);
  ok_->setEnabled(true);
  ok_->setDefault(true);
  ok_->setFocus();
}

// The counts that are not 0 and the failed files, one a line with its reason.
void ProgressWindow::finishManyFiles(const ListTally& tally) {
  QStringList counts;
  if (outcome_.stopped)
    counts << toQString(FormatText(LookupText("Msg", "Files converted"), std::to_string(outcome_.converted),
                                   std::to_string(outcome_.total)));
  if (outcome_.skipped > 0) counts << toQString(FormatText(LookupText("Msg", "Files skipped"), std::to_string(outcome_.skipped)));
  if (outcome_.failed > 0) counts << toQString(FormatText(LookupText("Msg", "Files failed"), std::to_string(outcome_.failed)));
  counts_->setText(counts.join(", "));
  QStringList lines;
  const QString notConverted = msgText("Not converted");
  const std::vector<FailedFile>* lists[] = {&tally.failures, &notAdded_};
  for (const std::vector<FailedFile>* list : lists)
    for (const FailedFile& file : *list)
      lines << toQString(file.input) + ": " + (file.reason.empty() ? notConverted : toQString(file.reason));
  details_->setPlainText(lines.join('\n'));
  detailsButton_->setEnabled(!lines.isEmpty());
}

void ProgressWindow::reject() {
  if (workerRunning_) {
    askStop();
    return;
  }
  QDialog::reject();
}

// The running files wait at the pause gate while the question is open; a
// Yes lets them finish and starts no other.
void ProgressWindow::askStop() {
  timer_.stop();
  suspendConversionWorker();
  const bool stop = askYesNo(this, "Warning", "Ask break conversion", QMessageBox::Warning);
  if (stop) {
    outcome_.stopped = true;
    stopListRun();
  }
  resumeConversionWorker();
  activateWindow();  // the keyboard comes back here, also with no window manager
  if (workerRunning_) timer_.start();
}

}  // namespace tarvex
