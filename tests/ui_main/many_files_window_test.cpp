// The window's run of many files as a user meets it: where the outputs go
// when the input changes after the output folder was proposed, a missing
// output folder, the progress window's body while a long run goes, the
// details' line breaks and the input field of several paths.
#include "ui_fixture.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <filesystem>
#include <set>

#include "support/bmp_fixture.h"
#include "support/jpeg_info.h"
#include "support/program.h"
#include "ui/commands.h"
#include "ui/list_run.h"

namespace tarvex {

namespace fs = std::filesystem;

namespace {

// Every JPEG under `root`, relative to it.
std::set<std::string> jpegsUnder(const fs::path& root) {
  std::set<std::string> found;
  if (!fs::exists(root)) return found;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.path().extension() == ".jpg") found.insert(fs::relative(entry.path(), root).string());
  return found;
}

}  // namespace

class ManyFilesWindowTest : public QObject {
  Q_OBJECT

 private:
  test::WindowBench bench_;
  const test::TempDir& dir() const { return bench_.dir(); }

  // photos/2023 and photos/2024, each with a bitmap at its top and one below.
  void twoYears() {
    for (const char* year : {"2023", "2024"}) {
      bench_.bitmap(std::string("photos/") + year + "/top.bmp");
      bench_.bitmap(std::string("photos/") + year + "/scans/deep.bmp");
    }
  }

  void convertAndClose(MainWindow& w, test::FinishedProgress& seen) {
    test::closeProgressWhenDone(seen);
    w.runCommand(kCommandConvert);
  }

 private slots:
  void init() { bench_.start(); }
  void cleanup() { bench_.stop(); }

  // Add Input Folder photos/2023, then something else: the proposed output
  // folder follows the new input; one the user typed or chose stays.
  void outputFolderAfterTheInputChanges_data() {
    QTest::addColumn<QString>("userFolder");  // "typed", "chosen" or "" (the proposal kept)
    QTest::addColumn<QString>("second");      // "folder", "typed folder", "two files"
    QTest::addColumn<QString>("written");     // where the outputs land, under the test folder
    QTest::newRow("proposed, another folder added") << "" << "folder" << "photos/2024";
    QTest::newRow("proposed, another folder typed") << "" << "typed folder" << "photos/2024";
    QTest::newRow("proposed, two files dropped") << "" << "two files" << "photos/2024";
    QTest::newRow("typed by the user") << "typed" << "folder" << "mine";
    QTest::newRow("chosen by the user") << "chosen" << "folder" << "mine";
  }
  void outputFolderAfterTheInputChanges() {
    QFETCH(QString, userFolder);
    QFETCH(QString, second);
    QFETCH(QString, written);
    twoYears();
    const fs::path photos = dir().path() / "photos";
    const std::string mine = bench_.folder("mine");
    MainWindow& w = bench_.openWindow();
    QVERIFY(w.addInputFolder(toQString((photos / "2023").string())));
    QCOMPARE(w.outputFolderText(), toQString((photos / "2023").string() + "/"));
    if (userFolder == "typed") {
      w.outputFolderBox()->lineEdit()->selectAll();
      QTest::keyClicks(w.outputFolderBox()->lineEdit(), toQString(mine));
    }
    if (userFolder == "chosen") QVERIFY(w.useChosenOutputFolder(toQString(mine)));
    const QString year2024 = toQString((photos / "2024").string());
    if (second == "folder") QVERIFY(w.addInputFolder(year2024));
    if (second == "two files")
      QVERIFY(w.dropPaths({year2024 + "/top.bmp", year2024 + "/scans/deep.bmp"}));
    if (second == "typed folder") {
      w.inputField()->selectAll();
      QTest::keyClicks(w.inputField(), year2024);
    }
    test::FinishedProgress seen;
    convertAndClose(w, seen);
    QCOMPARE(seen.label, QString("Files converted: 2 of 2"));
    const std::set<std::string> expected =
        second == "two files" ? std::set<std::string>{"deep.jpg", "top.jpg"}
                              : std::set<std::string>{"scans/deep.jpg", "top.jpg"};
    QCOMPARE(jpegsUnder(dir().path() / written.toStdString()), expected);
    QVERIFY(jpegsUnder(photos / "2023").empty());
    if (written != "mine") QVERIFY(jpegsUnder(mine).empty());
  }

  // A run of many files into a folder that is not there: made after a Yes,
  // nothing made after a No; a run of one file refuses it as before.
  void missingOutputFolder_data() {
    QTest::addColumn<bool>("manyFiles");
    QTest::addColumn<int>("answer");
    QTest::newRow("many files, Yes") << true << int(QMessageBox::Yes);
    QTest::newRow("many files, No") << true << int(QMessageBox::No);
    QTest::newRow("one file") << false << 0;
  }
  void missingOutputFolder() {
    QFETCH(bool, manyFiles);
    QFETCH(int, answer);
    twoYears();
    const fs::path input = dir().path() / (manyFiles ? "photos/2023" : "photos/2023/top.bmp");
    const fs::path out = dir().path() / "new/out";
    MainWindow& w = bench_.openWindow();
    w.setInputText(toQString(input.string()));
    w.outputFolderBox()->lineEdit()->selectAll();
    QTest::keyClicks(w.outputFolderBox()->lineEdit(), toQString(out.string()));
    QString question;
    if (answer != 0) {
      test::whenReady([&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return false;
        question = box->text();
        box->button(static_cast<QMessageBox::StandardButton>(answer))->click();
        return true;
      });
    }
    test::FinishedProgress seen;
    if (answer == QMessageBox::Yes) test::closeProgressWhenDone(seen);
    w.runCommand(kCommandConvert);
    if (answer != 0) QVERIFY2(question.contains(toQString(out.string() + "/")), qPrintable(question));
    if (answer == QMessageBox::Yes) {
      QCOMPARE(jpegsUnder(out), (std::set<std::string>{"scans/deep.jpg", "top.jpg"}));
      QVERIFY(test::shownMessages().empty());
      return;
    }
    QVERIFY(!fs::exists(dir().path() / "new"));
    QCOMPARE(w.statusText(), QString("Conversion stopped"));
    // Said No: no message after the question; one file: the old message.
    QCOMPARE(test::shownMessages().size(), manyFiles ? size_t(0) : size_t(1));
  }

  // 300 files, two of them damaged: while the run goes the body counts
  // ("Files converted: K of 300", K growing); at the end the counts, the
  // pace, and the window wide enough for its title and lines.
  void bodyCountsWhileALongRunGoes() {
    test::BmpSpec square;
    square.width = square.height = 96;
    for (int i = 0; i < 300; ++i) {
      const std::string name = "many/f" + std::to_string(1000 + i) + ".bmp";
      if (i == 100 || i == 200)
        test::writeFile(dir().path() / name, "BM no bitmap");
      else
        bench_.bitmap(name, square);
    }
    const std::string out = bench_.folder("out");
    const test::OneProcessor oneWorker;  // one file at a time: the run lasts
    MainWindow& w = bench_.openWindow();
    w.setInputText(toQString((dir().path() / "many").string()));
    w.outputFolderBox()->setEditText(toQString(out));
    QStringList running;  // the count lines seen while the worker ran
    QString rateAtEnd;
    int width = 0;
    bool linesFit = true;
    test::whenReady([&] {
      ProgressWindow* window = test::openProgressWindow();
      if (!window) return false;
      for (QLabel* line : {window->label(), window->countsLabel(), window->rateLabel()})
        linesFit = linesFit && line->fontMetrics().horizontalAdvance(line->text()) <= line->width();
      if (window->workerRunning()) {
        if (running.isEmpty() || running.back() != window->countsLabel()->text())
          running << window->countsLabel()->text();
        return false;
      }
      rateAtEnd = window->rateLabel()->text();
      width = window->width();
      return true;
    });
    test::FinishedProgress seen;
    convertAndClose(w, seen);
    QCOMPARE(seen.label, QString("Files converted: 298 of 300"));
    QCOMPARE(seen.counts, QString("Failed: 2"));
    const QRegularExpression counting("^Files converted: (\\d+) of 300(, Failed: [12])?$");
    int last = -1;
    for (const QString& line : running) {
      if (line.isEmpty()) continue;  // before the first poll
      const QRegularExpressionMatch match = counting.match(line);
      QVERIFY2(match.hasMatch(), qPrintable(line));
      QVERIFY(match.captured(1).toInt() >= last);
      last = match.captured(1).toInt();
    }
    QVERIFY2(last >= 0, "the count never showed while the run went");
    QVERIFY2(QRegularExpression("^\\d+\\.\\d files/s$").match(rateAtEnd).hasMatch(), qPrintable(rateAtEnd));
    QVERIFY(linesFit);
    QFont bold = w.font();
    bold.setBold(true);
    QVERIFY(width >= QFontMetrics(bold).horizontalAdvance("Conversion complete (300/300)") + 100);
  }

  // A failed file deep in a tree with long names: Details breaks its lines
  // after "/" only, and a copy gives the path as it is.
  void detailsBreakAtSeparators() {
    const std::string folders = "Holiday pictures 2024/Scanned by Grandmother-in-law/日本 の 写真";
    bench_.bitmap("tree/good.bmp");
    const fs::path broken = dir().path() / "tree" / folders / "The long name of a damaged picture.bmp";
    fs::create_directories(broken.parent_path());
    test::writeFile(broken, "BM no bitmap");
    MainWindow& w = bench_.openWindow();
    w.setInputText(toQString((dir().path() / "tree").string()));
    w.outputFolderBox()->setEditText(toQString(bench_.folder("out")));
    QStringList visualLines;
    QString copied;
    test::whenReady([&] {
      ProgressWindow* window = test::openProgressWindow();
      if (!window || window->workerRunning()) return false;
      window->detailsButton()->click();
      QPlainTextEdit* details = window->details();
      QCoreApplication::processEvents();
      const QTextBlock block = details->document()->firstBlock();
      const QTextLayout* layout = block.layout();
      for (int i = 0; i < layout->lineCount(); ++i)
        visualLines << block.text().mid(layout->lineAt(i).textStart(), layout->lineAt(i).textLength());
      details->selectAll();
      details->copy();
      copied = QApplication::clipboard()->text();
      window->okButton()->click();
      return true;
    });
    w.runCommand(kCommandConvert);
    const QString path = toQString(broken.string());
    QVERIFY2(visualLines.size() > 2, qPrintable(visualLines.join('|')));
    // Each line of the path but its last ends at a separator.
    qsizetype shown = 0;
    for (const QString& line : visualLines) {
      QString plain = line;
      plain.remove(QChar(0x200B)).remove(QChar(0x2060));
      shown += plain.size();
      if (shown >= path.size()) break;
      QVERIFY2(plain.endsWith('/'), qPrintable(visualLines.join('|')));
    }
    QVERIFY2(copied.startsWith(path + ": "), qPrintable(copied));
    QVERIFY(!copied.contains(QChar(0x200B)) && !copied.contains(QChar(0x2060)));
  }

  // Each choice the Exists preference offers runs as its policy; one the
  // window does not offer (a hand-edited FAIL) overwrites, as before.
  void existsChoicesOfTheWindow() {
    QCOMPARE(existsPolicyOf(0), ExistsPolicy::Overwrite);
    QCOMPARE(existsPolicyOf(1), ExistsPolicy::Skip);
    QCOMPARE(existsPolicyOf(2), ExistsPolicy::Rename);
    QCOMPARE(existsPolicyOf(3), ExistsPolicy::Update);
    QCOMPARE(existsPolicyOf(static_cast<int>(ExistsPolicy::Fail)), ExistsPolicy::Overwrite);
    QCOMPARE(existsPolicyOf(99), ExistsPolicy::Overwrite);
  }

  // Several paths with a long first one: "(and N more)" stays whole, the
  // path gives up its middle; the whole text stays for assistive tools.
  void fieldKeepsHowManyMore() {
    const std::string deep = "a rather long folder name/" + std::string(120, 'x') + "/first.bmp";
    const std::string first = bench_.bitmap(deep);
    const std::string second = bench_.bitmap("b.bmp");
    MainWindow& w = bench_.openWindow();
    QVERIFY(w.dropPaths({toQString(first), toQString(second)}));
    const QString shown = w.inputText();
    QVERIFY2(shown.endsWith(" (and 1 more)") && shown.size() < int(first.size()), qPrintable(shown));
    QVERIFY(w.inputField()->fontMetrics().horizontalAdvance(shown) < w.inputField()->width());
    QVERIFY(shown.startsWith(toQString(first.substr(0, 10))));
    QCOMPARE(w.inputField()->accessibleDescription(), toQString(first + " (and 1 more)"));
    QCOMPARE(w.inputPaths(), (QStringList{toQString(first), toQString(second)}));
    // A wider window shows more of the path.
    w.resize(w.width() + 400, w.height());
    QVERIFY(w.inputText().size() > shown.size() && w.inputText().endsWith(" (and 1 more)"));
  }
};

}  // namespace tarvex

QTEST_MAIN(tarvex::ManyFilesWindowTest)
#include "many_files_window_test.moc"
