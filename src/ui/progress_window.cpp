#include "ui/progress_window.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QTextDocumentFragment>
#include <QTextOption>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/progress_line.h"
#include "core/run_state.h"
#include "engine/run/worker.h"
#include "i18n/catalogue.h"
#include "ui/list_run.h"
#include "ui/main_window.h"
#include "ui/messages.h"

namespace tarvex {

namespace {

constexpr int kPollMilliseconds = 15;
constexpr int kWidth = 300;
// A run of many files: the counts and the pace under the bar, OK and Details
// side by side, and the details area that opens below them.
constexpr int kManyFilesHeight = 143;
constexpr int kDetailsHeight = 150;
constexpr int kManyFilesMaxWidth = 640;
// The details area's frame, inner margins and scroll bar, and the window's margins.
constexpr int kDetailsMargins = 60;
// What a title bar takes beside its text: icon, close box, margins.
constexpr int kTitleBarExtras = 120;
// The pace line is redrawn a few times a second, not at every poll.
constexpr qint64 kRateMilliseconds = 250;

// A break may follow it; it joins what it stands between. Both only steer
// the line breaks of the details and are taken out of a copy.
constexpr QChar kBreakHere(0x200B);
constexpr QChar kNoBreak(0x2060);

QString msgText(std::string_view key) { return toQString(LookupText("Msg", key)); }
QString msgText(std::string_view key, const std::string& s1, const std::string& s2 = {}) {
  return toQString(FormatText(LookupText("Msg", key), s1, s2));
}

// The pace of `done` files in `milliseconds` (> 0), and its text "38.2 files/s".
double filesPerSecond(int done, qint64 milliseconds) { return done * 1000.0 / static_cast<double>(milliseconds); }
QString paceText(double perSecond) {
  return msgText("Files per second", QString::number(perSecond, 'f', 1).toStdString());
}

QString withoutBreakMarks(QString text) {
  text.remove(kBreakHere);
  text.remove(kNoBreak);
  return text;
}

// The details area: a copy holds the lines as they are, without the marks.
class DetailsView : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;

 protected:
  QMimeData* createMimeDataFromSelection() const override {
    auto* data = new QMimeData;
    data->setText(withoutBreakMarks(textCursor().selection().toPlainText()));
    return data;
  }
};

// The path as the details show it: a break allowed after each "/" and none
// within a name. Marks go only where the line breaking rules would do
// otherwise, so assistive tools read the path nearly as it is.
QString breakablePath(const QString& path) {
  QString text = path;
  text.replace(' ', QChar::Nbsp);  // Qt's layout breaks at any space; a copy turns it back
  std::vector<bool> breaks(static_cast<size_t>(text.size()) + 1, false);
  QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
  for (qsizetype at = lines.toNextBoundary(); at != -1; at = lines.toNextBoundary())
    breaks[static_cast<size_t>(at)] = true;
  QString shown;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const bool afterSeparator = i > 0 && text[i - 1] == '/';
    if (afterSeparator && !breaks[static_cast<size_t>(i)]) shown += kBreakHere;  // "/2024" breaks too
    if (i > 0 && !afterSeparator && breaks[static_cast<size_t>(i)]) shown += kNoBreak;  // "a-b", "日本"
    shown += text[i];
  }
  return shown;
}

// A line of the details as shown: `path` breaks only after its separators
// (a name wider than the area still breaks where it must); `text` after it
// wraps between its words, and after the "/" of the paths it names.
QString breakableLine(const QString& path, QString text) {
  text.replace(QStringLiteral("/"), QStringLiteral("/") + kBreakHere);
  return breakablePath(path) + text;
}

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
  setFixedSize(kWidth, 110);
  setModal(true);
  label_ = new QLabel(this);
  label_->setGeometry(10, 13, labelWidth_, 20);
  bar_ = new QProgressBar(this);
  bar_->setGeometry(10, 40, labelWidth_, 20);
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
  maxLabelChars_ = static_cast<int>(labelWidth_ / averageCharWidth_);
  timer_.setInterval(kPollMilliseconds);
  connect(&timer_, &QTimer::timeout, this, &ProgressWindow::poll);
}

// Wide enough for the longest title beside a title bar's buttons and for the
// lines of the body, with this run's numbers in them.
int ProgressWindow::manyFilesWidth() const {
  const std::string total = std::to_string(outcome_.total);
  const std::string progress = FormatText(LookupText("Msg", "Progress"), total, total);
  QFont titleFont = font();
  titleFont.setBold(true);  // as most title bars draw it
  const QFontMetrics title(titleFont);
  const QFontMetrics body(font());
  int widest = kWidth;
  for (const QString& prefix : {toQString(LookupText("Dialog", "Convert Progress")), msgText("Conversion complete"),
                                msgText("Conversion is not complete")})
    widest = std::max(widest, title.horizontalAdvance(prefix + " " + toQString(progress)) + kTitleBarExtras);
  const QString counts = msgText("Files converted", total, total) + ", " + msgText("Files skipped", total) + ", " +
                         msgText("Files failed", total);
  const QString pace = msgText("Files per second", "999.9") + ", " + msgText("Time left", "00:00:00");
  for (const QString& line : {counts, pace}) widest = std::max(widest, body.horizontalAdvance(line) + 20);
  return std::min(widest, kManyFilesMaxWidth);
}

void ProgressWindow::buildManyFilesPart() {
  counts_ = new QLabel(this);
  rate_ = new QLabel(this);
  detailsButton_ = new QPushButton(toQString(LookupText("Dialog", "Details")), this);
  detailsButton_->setCheckable(true);
  detailsButton_->setEnabled(false);
  details_ = new DetailsView(this);
  placeManyFilesPart(manyFilesWidth(), false);
  details_->setReadOnly(true);  // still selectable and copyable
  details_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // Each reason in sight without scrolling: lines wrap at the breaks the
  // text allows (after a path's "/"), anywhere only in a name too wide.
  details_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  details_->setAccessibleName(detailsButton_->text());
  details_->hide();
  connect(detailsButton_, &QPushButton::toggled, this, &ProgressWindow::showDetails);
}

// The controls of a run of many files for a client width of `width`.
void ProgressWindow::placeManyFilesPart(int width, bool detailsOpen) {
  labelWidth_ = width - 20;
  setFixedSize(width, kManyFilesHeight + (detailsOpen ? kDetailsHeight : 0));
  label_->setGeometry(10, 13, labelWidth_, 20);
  bar_->setGeometry(10, 40, labelWidth_, 20);
  counts_->setGeometry(10, 64, labelWidth_, 18);
  rate_->setGeometry(10, 84, labelWidth_, 18);
  ok_->setGeometry(width / 2 - 90, 110, 80, 25);
  detailsButton_->setGeometry(width / 2 + 10, 110, 80, 25);
  details_->setGeometry(10, kManyFilesHeight, labelWidth_, kDetailsHeight - 10);
}

// Open, the window grows (about its centre, within bounds) until the widest
// name of the details fits on a line of its own.
void ProgressWindow::showDetails(bool open) {
  const int grown = std::clamp(widestDetailsName_ + kDetailsMargins, width(), std::max(width(), kManyFilesMaxWidth));
  if (open && grown > width()) move(x() - (grown - width()) / 2, y());
  placeManyFilesPart(open ? grown : width(), open);
  details_->setVisible(open);
  if (open) details_->setFocus();
}

RunOutcome ProgressWindow::run(RunPlan plan, ExistsPolicy policy) {
  // Only a list makes folders: one file goes where it always went.
  workerRunning_ = listRun_.start(std::move(plan), policy, counts_ != nullptr, main_.pauseGate());
  if (workerRunning_) {
    clock_.start();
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
  if (listRun_.alive()) {
    showProgress();
  } else {
    finish();
  }
}

// The file being converted, when a new one has started; the counts of a run
// of many files.
void ProgressWindow::showProgress() {
  const ListTally tally = listRun_.tally(false);
  if (counts_) showCounts(tally);
  const int index = tally.currentIndex;
  QString file = toQString(tally.currentFile);
  if (index <= lastIndex_) return;
  lastIndex_ = index;
  setWindowTitle(toQString(LookupText("Dialog", "Convert Progress")) + " " + progressText(index));
  label_->setToolTip(file);
  if (file.size() * averageCharWidth_ > labelWidth_) file = shortenMiddle(file, maxLabelChars_);
  // Wide letters outrun the average: the label still shows both ends.
  const QFontMetrics metrics(label_->font());
  if (metrics.horizontalAdvance(file) > labelWidth_) file = metrics.elidedText(file, Qt::ElideMiddle, labelWidth_);
  label_->setText(file);
  bar_->setValue(index);
}

// "Files converted: K of N" with the skipped and failed counts that are not
// 0, and under it the pace and the time left once a file is done.
void ProgressWindow::showCounts(const ListTally& tally) {
  QStringList counts{msgText("Files converted", std::to_string(tally.converted), std::to_string(outcome_.total))};
  if (tally.skipped > 0) counts << msgText("Files skipped", std::to_string(tally.skipped));
  if (tally.failed > 0) counts << msgText("Files failed", std::to_string(tally.failed));
  counts_->setText(counts.join(", "));
  const qint64 now = clock_.elapsed();
  const int done = tally.done();
  if (done == 0 || now <= 0 || (rateShownAt_ >= 0 && now - rateShownAt_ < kRateMilliseconds)) return;
  rateShownAt_ = now;
  const double perSecond = filesPerSecond(done, now);
  rate_->setText(paceText(perSecond) + ", " + msgText("Time left", clockText((outcome_.total - done) / perSecond)));
}

void ProgressWindow::finish() {
  if (workerRunning_) {
    showProgress();  // a file that started and ended between two polls
    listRun_.wait();
  }
  workerRunning_ = false;
  timer_.stop();
  const ListTally tally = listRun_.tally();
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
  // The pace of the whole run; no time is left.
  const int done = tally.done();
  if (done > 0 && clock_.isValid() && clock_.elapsed() > 0)
    rate_->setText(paceText(filesPerSecond(done, clock_.elapsed())));
  QStringList lines;
  QStringList shown;
  const QString notConverted = msgText("Not converted");
  const std::vector<FailedFile>* lists[] = {&tally.failures, &notAdded_};
  for (const std::vector<FailedFile>* list : lists) {
    for (const FailedFile& file : *list) {
      const QString reason = ": " + (file.reason.empty() ? notConverted : toQString(file.reason));
      lines << toQString(file.input) + reason;
      shown << breakableLine(toQString(file.input), reason);
      for (const QString& name : toQString(file.input).split('/'))
        widestDetailsName_ = std::max(widestDetailsName_, details_->fontMetrics().horizontalAdvance(name));
    }
  }
  // A warning names its files itself.
  for (const FailedFile& warning : tally.warnings) {
    lines << toQString(warning.reason);
    shown << breakableLine(QString(), toQString(warning.reason));
  }
  detailsText_ = lines.join('\n');
  details_->setPlainText(shown.join('\n'));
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
  main_.pauseGate().suspend();
  const bool stop = askYesNo(this, "Warning", "Ask break conversion", QMessageBox::Warning);
  if (stop) {
    outcome_.stopped = true;
    listRun_.stop();
  }
  main_.pauseGate().resume();
  activateWindow();  // the keyboard comes back here, also with no window manager
  if (workerRunning_) timer_.start();
}

}  // namespace tarvex
