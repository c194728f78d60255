// The Convert command: every check with its message and status text, a real
// conversion through the progress window, and the stop question answered
// both ways while the worker waits at its pause gate.
#include "ui_fixture.h"
#include "ui/main_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <memory>

#include "support/bmp_fixture.h"
#include "support/jpeg_info.h"
#include "support/program.h"
#include "ui/commands.h"
#include "ui/interactive_run.h"
#include "ui/list_run.h"
#include "persist/session.h"

namespace tarvex {

using test::TempDir;

namespace {

enum class Setup { EmptyInput, EmptyFolder, MissingFolder, ResizeWidth, ResizeHeight, BadFont, NoWatermarkImage,
                   MissingWatermarkImage, InputFolderWithoutBitmaps };

test::BmpSpec bmpOfSize(int width, int height) {
  test::BmpSpec spec;
  spec.width = width;
  spec.height = height;
  return spec;
}

}  // namespace

class InteractiveRunTest : public QObject {
  Q_OBJECT

 private:
  test::WindowBench bench_;
  MainWindow& openWindow() { return bench_.openWindow(); }
  std::string bitmap(const std::string& name, const test::BmpSpec& spec = {}) { return bench_.bitmap(name, spec); }
  const TempDir& dir() const { return bench_.dir(); }

  // The fields as a user fills them: typed input, typed output folder.
  MainWindow& windowWith(const std::string& input, const std::string& folder) {
    MainWindow& w = openWindow();
    w.setInputText(toQString(input));
    w.outputFolderBox()->setEditText(toQString(folder));
    return w;
  }

 private Q_SLOTS:
  void init() { bench_.start(); }
  void cleanup() {
    bench_.resumeRuns();
    bench_.stop();
  }

  void shortenMiddleKeepsHeadAndTail_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QString>("shortened");
    QTest::newRow("fits") << "/short/path.bmp" << 50 << "/short/path.bmp";
    QTest::newRow("exactly the maximum") << "abcdefghij" << 10 << "abcdefghij";
    QTest::newRow("one over") << "abcdefghijk" << 10 << "abc...ijk";
    QTest::newRow("empty") << "" << 5 << "";
    const QString longPath = "/" + QString(298, 'a') + "z";
    QTest::newRow("300 characters") << longPath << 50 << "/" + QString(22, 'a') + "..." + QString(22, 'a') + "z";
  }
  void shortenMiddleKeepsHeadAndTail() {
    QFETCH(QString, text);
    QFETCH(int, maximum);
    QFETCH(QString, shortened);
    QCOMPARE(shortenMiddle(text, maximum), shortened);
  }

  // Each check stops the run before anything is converted.
  void checksStopTheRun_data() {
    QTest::addColumn<int>("setup");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("status");
    const QString stopped = "Conversion stopped";
    QTest::newRow("empty input") << int(Setup::EmptyInput)
                                 << "No input file(s) found. Please, add valid file(s) and try again!" << stopped;
    QTest::newRow("empty output folder")
        << int(Setup::EmptyFolder)
        << "The output folder's field is empty. Please, select existed output folder and try again!" << stopped;
    QTest::newRow("missing output folder")
        << int(Setup::MissingFolder)
        << "The following output folder is invalid or doesn't exist:\r\n%DIR%/missing/\r\n\r\n"
           "Please, correct the output path and try again!"
        << stopped;
    QTest::newRow("resize width 0") << int(Setup::ResizeWidth) << "Invalid resize width value!" << stopped;
    QTest::newRow("resize height 0") << int(Setup::ResizeHeight) << "Invalid resize height value!" << stopped;
    QTest::newRow("unknown watermark font")
        << int(Setup::BadFont) << "Unable to load selected font for a watermark: No Such Font Family Xq" << stopped;
    QTest::newRow("no watermark picture") << int(Setup::NoWatermarkImage)
                                          << "Selected watermark image is invalid/empty!" << stopped;
    QTest::newRow("missing watermark picture")
        << int(Setup::MissingWatermarkImage)
        << "Unable to load selected file as a watermark image: %DIR%/gone.png" << stopped;
    QTest::newRow("input folder without bitmaps")
        << int(Setup::InputFolderWithoutBitmaps)
        << "No input file(s) found in the following folder:\r\n%DIR%/nothing/\r\n\r\n"
           "Please, add valid file(s) and try again!"
        << stopped;
  }
  void checksStopTheRun() {
    QFETCH(int, setup);
    QFETCH(QString, message);
    QFETCH(QString, status);
    const std::string base = dir().path().string();
    std::string input = bitmap("in.bmp");
    std::string folder = base;
    ConversionSettings& s = settings();
    switch (Setup(setup)) {
      case Setup::EmptyInput: input = "  "; break;
      case Setup::EmptyFolder: folder = " "; break;
      case Setup::MissingFolder: folder = base + "/missing"; break;
      case Setup::ResizeWidth: s.doImageResize = 1; s.imageWidth = 0; s.imageHeight = 10; break;
      case Setup::ResizeHeight: s.doImageResize = 1; s.imageWidth = 10; s.imageHeight = 0; break;
      case Setup::BadFont: s.doWatermark = 1; s.font = "No Such Font Family Xq"; break;
      case Setup::NoWatermarkImage: s.doWatermark = 2; s.image.clear(); break;
      case Setup::MissingWatermarkImage: s.doWatermark = 2; s.image = base + "/gone.png"; break;
      case Setup::InputFolderWithoutBitmaps:
        // Nothing the tree rules take: another file, a hidden bitmap, an empty one.
        test::writeFile(dir().path() / "nothing/notes.txt", "text");
        bitmap("nothing/.hidden/a.bmp");
        test::writeFile(dir().path() / "nothing/empty.bmp", "");
        input = base + "/nothing";
        break;
    }
    MainWindow& w = windowWith(input, folder);
    QVERIFY(!startInteractiveRun(w).has_value());
    QCOMPARE(test::shownMessages().size(), size_t{1});
    QCOMPARE(toQString(test::shownMessages().front()), QString(message).replace("%DIR%", toQString(base)));
    QCOMPARE(w.statusText(), status);
    QVERIFY(!std::filesystem::exists(dir().path() / "in.jpg"));
    QVERIFY(settings().recentOutFolders.empty());
  }

  // The drawing module is looked for beside the program or where an
  // installed one lives: a copy of this test program alone finds none. Its
  // window stops a framed run at the module's check, with the message that
  // says why and nothing converted, instead of converting without the frame.
  void missingDrawingModuleStopsTheRun() {
    if (qEnvironmentVariableIsEmpty("TARVEX_TEST_ALONE")) {
      TempDir alone;
      const std::filesystem::path copy = alone / "bin/tarvex_ui_run_tests";
      std::filesystem::create_directories(copy.parent_path());
      std::filesystem::copy_file(QCoreApplication::applicationFilePath().toStdString(), copy);
      QProcess child;
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert("TARVEX_TEST_ALONE", "1");
      child.setProcessEnvironment(environment);
      child.start(toQString(copy.string()), {"missingDrawingModuleStopsTheRun"});
      QVERIFY(child.waitForFinished(60000));
      const QByteArray out = child.readAllStandardOutput() + child.readAllStandardError();
      QVERIFY2(child.exitCode() == 0, out.constData());
      QVERIFY2(out.contains("PASS   : tarvex::InteractiveRunTest::missingDrawingModuleStopsTheRun()"), out.constData());
      return;
    }
    const std::string input = bitmap("in.bmp");
    settings().doFrame = 1;
    settings().solidLeft = 4;
    MainWindow& w = windowWith(input, dir().path().string());
    test::FinishedProgress seen;
    test::closeProgressWhenDone(seen);  // a run that starts after all ends, and fails here
    QVERIFY(!startInteractiveRun(w).has_value());
    QCOMPARE(test::shownMessages().size(), size_t{1});
    const std::string module =
        (std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()).parent_path() /
         "lib/tarvex/libtarvex_draw.so").string();
    const std::string& shown = test::shownMessages().front();
    QVERIFY2(shown.starts_with("Unable to load the drawing module for a frame or a watermark:\r\n" + module +
                               " could not be loaded: "),
             shown.c_str());
    QVERIFY(shown.ends_with("\r\n\r\nPlease, reinstall the program and try again!"));
    QCOMPARE(w.statusText(), QString("Conversion stopped"));
    QVERIFY(!std::filesystem::exists(dir().path() / "in.jpg"));
  }

  // A real bitmap converts; a folder typed without its final slash is taken;
  // a path that does not exist passes the checks and fails in the worker.
  void convertsTheInput_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("label");
    QTest::newRow("a real bitmap") << true << "Files converted: 1 of 1";
    QTest::newRow("a typed path that does not exist") << false << "Files converted: 0 of 1";
  }

  // One file whose output is there already, under each answer of the
  // Exists preference: the one-file window, with the skip in the status bar.
  void oneFileWhoseOutputExists_data() {
    QTest::addColumn<int>("policy");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("written");  // the JPEG the run made; "" for none
    const QString complete = "Conversion complete";
    QTest::newRow("Overwrite") << 0 << "Files converted: 1 of 1" << complete << "photo.jpg";
    QTest::newRow("Skip") << 1 << "Files converted: 0 of 1" << complete + QStringLiteral(" \u2013 Skipped: 1") << "";
    QTest::newRow("Rename") << 2 << "Files converted: 1 of 1" << complete << "photo (1).jpg";
  }
  void oneFileWhoseOutputExists() {
    QFETCH(int, policy);
    QFETCH(QString, label);
    QFETCH(QString, status);
    QFETCH(QString, written);
    const std::string input = bitmap("photo.bmp", bmpOfSize(12, 10));
    test::writeFile(dir().path() / "photo.jpg", "old");
    settings().existsPolicy = static_cast<Small>(policy);
    MainWindow& w = windowWith(input, dir().path().string());
    test::FinishedProgress seen;
    test::closeProgressWhenDone(seen);
    w.runCommand(kCommandConvert);
    QCOMPARE(seen.label, label);
    QCOMPARE(w.statusText(), status);
    if (policy != 0) QCOMPARE(test::readFile(dir().path() / "photo.jpg"), std::string("old"));
    if (!written.isEmpty()) QVERIFY(test::readJpegInfo(test::readFile(dir().path() / written.toStdString())).valid);
    QCOMPARE(std::filesystem::exists(dir().path() / "photo (1).jpg"), policy == 2);
  }
  void convertsTheInput() {
    QFETCH(bool, exists);
    QFETCH(QString, label);
    const std::string input = exists ? bitmap("photo.bmp", bmpOfSize(40, 30)) : dir().path().string() + "/nothing.bmp";
    const std::string out = (dir().path() / "out").string();
    std::filesystem::create_directory(out);
    MainWindow& w = windowWith(" " + input + " ", out);
    test::FinishedProgress seen;
    test::closeProgressWhenDone(seen);
    w.runCommand(kCommandConvert);
    QCOMPARE(seen.label, label);
    QCOMPARE(seen.title, QString("Conversion complete (1/1)"));
    QCOMPARE(seen.barMaximum, 2);
    QCOMPARE(seen.bar, 2);
    QVERIFY(!seen.okEnabledWhileRunning);
    // A file that was not converted is named in the status bar with its reason.
    const QString complete = "Conversion complete";
    if (exists) {
      QCOMPARE(w.statusText(), complete);
    } else {
      const QString named = complete + QStringLiteral(" \u2013 nothing.bmp: ");
      QVERIFY2(w.statusText().startsWith(named) && w.statusText().size() > named.size(), qPrintable(w.statusText()));
    }
    QCOMPARE(RecentOutputFolder(settings(), 0), out + "/");
    QCOMPARE(w.outputFolderText(), toQString(out + "/"));
    const std::filesystem::path jpeg = std::filesystem::path(out) / (exists ? "photo.jpg" : "nothing.jpg");
    QCOMPARE(std::filesystem::exists(jpeg), exists);
    if (exists) {
      const test::JpegInfo info = test::readJpegInfo(test::readFile(jpeg));
      QVERIFY(info.valid);
      QCOMPARE(info.width, 40);
      QCOMPARE(info.height, 30);
    }
  }

  // A tree typed as a folder, under each answer to an output that exists:
  // the bitmaps (any letter case, hidden ones skipped) in the mirrored tree,
  // the damaged one failed with its reason under Details.
  void folderTreeUnderEachExistsPolicy_data() {
    QTest::addColumn<int>("policy");
    QTest::addColumn<bool>("rerun");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("counts");
    QTest::newRow("first run") << 0 << false << "Files converted: 3 of 4" << "Failed: 1";
    QTest::newRow("rerun, Overwrite") << 0 << true << "Files converted: 3 of 4" << "Failed: 1";
    QTest::newRow("rerun, Skip") << 1 << true << "Files converted: 0 of 4" << "Skipped: 3, Failed: 1";
    QTest::newRow("rerun, Rename") << 2 << true << "Files converted: 3 of 4" << "Failed: 1";
  }
  void folderTreeUnderEachExistsPolicy() {
    QFETCH(int, policy);
    QFETCH(bool, rerun);
    QFETCH(QString, label);
    QFETCH(QString, counts);
    const std::filesystem::path tree = dir().path() / "tree";
    bitmap("tree/a.bmp", bmpOfSize(8, 6));
    bitmap("tree/sub/B.BMP", bmpOfSize(9, 7));
    bitmap("tree/sub/deep/c.dib", bmpOfSize(10, 8));
    bitmap("tree/.hidden/d.bmp");
    test::writeFile(tree / "notes.txt", "text");
    test::writeFile(tree / "sub/broken.bmp", "BM this is no bitmap at all");
    const std::filesystem::path out = dir().path() / "out";
    const std::vector<std::pair<std::string, int>> outputs = {{"a", 8}, {"sub/B", 9}, {"sub/deep/c", 10}};
    if (rerun) {
      for (const auto& [name, width] : outputs) {
        std::filesystem::create_directories((out / name).parent_path());
        test::writeFile(out / (name + ".jpg"), "old");
      }
    }
    std::filesystem::create_directories(out);
    settings().existsPolicy = static_cast<Small>(policy);
    MainWindow& w = windowWith(tree.string(), out.string());
    test::FinishedProgress seen;
    test::closeProgressWhenDone(seen);
    w.runCommand(kCommandConvert);
    QCOMPARE(seen.label, label);
    QCOMPARE(seen.counts, counts);
    QCOMPARE(seen.barMaximum, 5);
    const QString broken = toQString((tree / "sub/broken.bmp").string()) + ": ";
    QVERIFY2(seen.details.startsWith(broken) && seen.details.size() > broken.size() && !seen.details.contains('\n'),
             qPrintable(seen.details));
    QVERIFY(seen.detailsEnabled);
    QVERIFY(seen.detailsSelectable);
    for (const auto& [name, width] : outputs) {
      const std::filesystem::path old = out / (name + ".jpg");
      const std::filesystem::path made = policy == 2 ? out / (name + " (1).jpg") : old;
      if (rerun && policy != 0) QCOMPARE(test::readFile(old), std::string("old"));
      if (policy == 1) {
        QVERIFY(!std::filesystem::exists(out / (name + " (1).jpg")));
        continue;
      }
      const test::JpegInfo info = test::readJpegInfo(test::readFile(made));
      QVERIFY2(info.valid, made.c_str());
      QCOMPARE(info.width, width);
    }
    QVERIFY(!std::filesystem::exists(out / "d.jpg") && !std::filesystem::exists(out / ".hidden"));
    // No temporary folder is left beside a renamed file.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out))
      QVERIFY2(entry.path().filename().string().front() != '.', entry.path().c_str());
  }

  // Loose files and a folder in one drop; two inputs that would share an
  // output name keep apart, the first in list order keeping it, also when
  // the same run is made again over its own outputs.
  void mixedFolderAndFiles() {
    const std::string x1 = bitmap("loose/x.bmp", bmpOfSize(4, 4));
    const std::string x2 = bitmap("loose/x.dib", bmpOfSize(5, 5));
    bitmap("tree/a.bmp", bmpOfSize(6, 6));
    bitmap("tree/sub/b.bmp", bmpOfSize(7, 7));
    const std::filesystem::path out = dir().path() / "out";
    std::filesystem::create_directories(out);
    MainWindow& w = openWindow();
    QVERIFY(w.dropPaths({toQString((dir().path() / "tree").string()), toQString(x2), toQString(x1)}));
    w.outputFolderBox()->setEditText(toQString(out.string()));
    const std::pair<std::string, int> expected[] = {{"x.jpg", 4}, {"x (1).jpg", 5}, {"a.jpg", 6}, {"sub/b.jpg", 7}};
    for (const char* run : {"first run", "again"}) {
      test::FinishedProgress seen;
      test::closeProgressWhenDone(seen);
      w.runCommand(kCommandConvert);
      QCOMPARE(seen.label, QString("Files converted: 4 of 4"));
      QVERIFY2(seen.counts.isEmpty(), qPrintable(QString(run) + ": " + seen.details));
      // The renamed one is named under Details with where it went.
      QVERIFY(seen.detailsEnabled);
      QVERIFY2(seen.details.startsWith(toQString(x2) + " and " + toQString(x1)) &&
                   seen.details.endsWith(" is saved as " + toQString((out / "x (1).jpg").string())),
               qPrintable(seen.details));
      for (const auto& [name, width] : expected) {
        const test::JpegInfo info = test::readJpegInfo(test::readFile(out / name));
        QVERIFY2(info.valid, (std::string(run) + ": " + name).c_str());
        QCOMPARE(info.width, width);
      }
      QVERIFY(!std::filesystem::exists(out / "x (2).jpg"));
    }
  }

  // Files of a list finish out of order on the pool: a big one failing at
  // its save (its output is a folder) before a damaged one that fails at
  // once. Details keep list order, and a converted file still takes the
  // input's time stamp.
  void aListOnThePoolKeepsItsOrderAndStamps() {
    const std::filesystem::path tree = dir().path() / "tree";
    bitmap("tree/a.bmp", bmpOfSize(2400, 2400));
    test::writeFile(tree / "b.bmp", "BM this is no bitmap at all");
    const std::string c = bitmap("tree/c.bmp", bmpOfSize(5, 5));
    const auto stamp = std::filesystem::last_write_time(c) - std::chrono::hours(24 * 400);
    std::filesystem::last_write_time(c, stamp);
    const std::filesystem::path out = dir().path() / "out";
    std::filesystem::create_directories(out / "a.jpg");
    settings().fileTimestamp = 1;  // the input's
    MainWindow& w = windowWith(tree.string(), out.string());
    test::FinishedProgress seen;
    test::closeProgressWhenDone(seen);
    w.runCommand(kCommandConvert);
    QCOMPARE(seen.label, QString("Files converted: 1 of 3"));
    QCOMPARE(seen.counts, QString("Failed: 2"));
    const QStringList lines = seen.details.split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith(toQString((tree / "a.bmp").string()) + ": "), qPrintable(seen.details));
    QVERIFY2(lines[1].startsWith(toQString((tree / "b.bmp").string()) + ": "), qPrintable(seen.details));
    QCOMPARE(std::filesystem::last_write_time(out / "c.jpg"), stamp);
  }

  // Yes to the stop question in a run of many files starts no new file; the
  // one being converted is finished and counted. One worker, so exactly one
  // file is running when the question comes.
  void stopInAListFinishesTheRunningFile() {
    const test::OneProcessor oneWorker;
    bitmap("tree/a.bmp", bmpOfSize(16, 16));
    bitmap("tree/b.bmp", bmpOfSize(16, 16));
    bitmap("tree/c.bmp", bmpOfSize(16, 16));
    const std::filesystem::path out = dir().path() / "out";
    std::filesystem::create_directories(out);
    MainWindow& w = windowWith((dir().path() / "tree").string(), out.string());
    w.pauseGate().suspend();
    test::whenReady([&] {
      ProgressWindow* progress = test::openProgressWindow();
      if (!progress || !w.pauseGate().waiting()) return false;
      test::answerNextQuestion(QMessageBox::Yes);
      progress->close();
      return true;
    });
    test::FinishedProgress seen;
    test::closeProgressWhenDone(seen);
    w.runCommand(kCommandConvert);
    QCOMPARE(seen.label, QString("Conversion stopped"));
    QCOMPARE(seen.counts, QString("Files converted: 1 of 3"));
    QVERIFY(std::filesystem::exists(out / "a.jpg"));
    QVERIFY(!std::filesystem::exists(out / "b.jpg") && !std::filesystem::exists(out / "c.jpg"));
    QCOMPARE(w.statusText(), QStringLiteral("Conversion stopped \u2013 Files converted: 1 of 3"));
  }

  // The close box asks; No goes on, Yes stops before the next file. The
  // worker is held at its pause gate so the question comes while it runs.
  void stopQuestion_data() {
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("title");
    QTest::newRow("No goes on") << false << "Files converted: 1 of 1" << "Conversion complete (1/1)";
    QTest::newRow("Yes stops") << true << "Conversion stopped" << "Conversion stopped (1/1)";
  }
  void stopQuestion() {
    QFETCH(bool, yes);
    QFETCH(QString, label);
    QFETCH(QString, title);
    const std::string input = bitmap("slow.bmp", bmpOfSize(64, 64));
    MainWindow& w = windowWith(input, dir().path().string());
    w.pauseGate().suspend();
    bool asked = false;
    QString runningTitle;
    test::whenReady([&] {
      ProgressWindow* progress = test::openProgressWindow();
      if (!progress || !w.pauseGate().waiting() || progress->label()->text().isEmpty()) return false;
      runningTitle = progress->windowTitle();
      asked = true;
      test::answerNextQuestion(yes ? QMessageBox::Yes : QMessageBox::No);
      progress->close();  // the close box
      return true;
    });
    test::FinishedProgress seen;
    test::closeProgressWhenDone(seen);
    w.runCommand(kCommandConvert);
    QVERIFY(asked);
    QCOMPARE(runningTitle, QString("Converting (1/1)"));
    QCOMPARE(seen.label, label);
    QCOMPARE(seen.title, title);
    QCOMPARE(w.statusText(), yes ? QString("Conversion stopped") : QString("Conversion complete"));
  }
};

}  // namespace tarvex

QTEST_MAIN(tarvex::InteractiveRunTest)
#include "interactive_run_test.moc"
