// Pictures of the main window (two widths, two themes, two icon sizes) and
// of the progress window running and finished, written as PNGs into the
// build folder's "screenshots/" to be looked at. Run again with
// QT_SCALE_FACTOR=2 for the "@2x" set.
#include "ui_fixture.h"
#include "ui/main_window.h"

#include <QComboBox>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <memory>

#include "support/bmp_fixture.h"
#include "support/program.h"
#include "ui/commands.h"
#include "persist/session.h"

namespace tarvex {

class ScreenshotsTest : public QObject {
  Q_OBJECT

 private:
  std::filesystem::path folder_;

  QString pathFor(const QString& name) const {
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    const QString suffix = ratio > 1 ? QString("@%1x").arg(ratio) : QString();
    return toQString((folder_ / (name + suffix + ".png").toStdString()).string());
  }
  void save(const QImage& picture, const QString& name) {
    QVERIFY(!picture.isNull());
    QVERIFY(picture.save(pathFor(name)));
  }
  // The pictures as the start-up loads them: built-in, then the theme.
  static void useTheme(const std::string& theme, int uiSize) {
    settings().uiTheme = theme;
    settings().uiSize = uiSize;
    loadInterfaceImages();
    QCOMPARE(settings().uiTheme, theme);  // found in the build's gfx/
  }

 private Q_SLOTS:
  void initTestCase() {
    folder_ = std::filesystem::path(test::buildDir()) / "screenshots";
    std::filesystem::create_directories(folder_);
  }
  void init() { test::freshProgramState(); }

  void mainWindow_data() {
    QTest::addColumn<QString>("theme");
    QTest::addColumn<int>("uiSize");
    QTest::addColumn<int>("width");
    for (const char* theme : {"handdrawn", "slate"})
      for (int uiSize : {0, 3})
        for (int width : {510, 900})
          QTest::addRow("%s-%d-%d", theme, toolbarIconSize(uiSize), width) << theme << uiSize << width;
  }
  void mainWindow() {
    QFETCH(QString, theme);
    QFETCH(int, uiSize);
    QFETCH(int, width);
    useTheme(theme.toStdString(), uiSize);
    MainWindow w;
    w.initialiseAfterCreation(false);
    w.resize(width, w.outerHeight(kMainInnerHeight));
    w.setInputText("/home/user/Pictures/summer.bmp");
    w.showOutputFolder("/home/user/Converted/");
    QCoreApplication::processEvents();
    const QImage picture = w.picture();
    QCOMPARE(picture.size() / picture.devicePixelRatio(), QSize(width, w.outerHeight(kMainInnerHeight)));
    save(picture, QString("main-%1-%2-%3").arg(theme).arg(toolbarIconSize(uiSize)).arg(width));
  }

  // Running: the worker held at its pause gate; then finished.
  void progressWindow() {
    test::TempDir dir;
    test::writeBmp(dir / "picture_with_a_rather_long_name_from_a_camera_folder.bmp", {});
    MainWindow w;
    w.initialiseAfterCreation(false);
    w.setInputText(toQString((dir / "picture_with_a_rather_long_name_from_a_camera_folder.bmp").string()));
    w.outputFolderBox()->setEditText(toQString(dir.path().string()));
    w.pauseGate().suspend();
    QImage running;
    test::whenReady([&] {
      ProgressWindow* progress = test::openProgressWindow();
      if (!progress || progress->label()->text().isEmpty()) return false;
      running = progress->grab().toImage();
      w.pauseGate().resume();
      return true;
    });
    QImage finished;
    test::whenReady([&] {
      ProgressWindow* progress = test::openProgressWindow();
      if (!progress || progress->workerRunning()) return false;
      finished = progress->grab().toImage();
      progress->okButton()->click();
      return true;
    });
    w.runCommand(kCommandConvert);
    w.pauseGate().resume();
    save(running, "progress-running");
    save(finished, "progress-finished");
    save(w.picture(), "main-after-run");
  }

  // The input field holding a folder, and several files.
  void inputField_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("folder") << "main-input-folder";
    QTest::newRow("several files") << "main-input-files";
  }
  void inputField() {
    QFETCH(QString, name);
    test::TempDir dir;
    MainWindow w;
    w.initialiseAfterCreation(false);
    if (name.endsWith("folder")) {
      std::filesystem::create_directories(dir / "Holiday 2026");
      QVERIFY(w.addInputFolder(toQString((dir / "Holiday 2026").string())));
    } else {
      QStringList files;
      for (const char* file : {"beach.bmp", "harbour.bmp", "market.bmp", "sunset.bmp"}) {
        test::writeBmp(dir / file, {});
        files << toQString((dir / file).string());
      }
      QVERIFY(w.dropPaths(files));
    }
    QCoreApplication::processEvents();
    save(w.picture(), name);
  }

  // A finished run of a folder with a damaged file, its details open.
  void progressWindowOfAFolder() {
    test::TempDir dir;
    for (const char* file : {"a.bmp", "b/c.bmp", "b/d.bmp"}) {
      std::filesystem::create_directories((dir / "tree" / file).parent_path());
      test::writeBmp(dir / "tree" / file, {});
    }
    test::writeFile(dir / "tree/b/damaged_file_from_an_old_camera_card.bmp", "BM not a bitmap");
    MainWindow w;
    w.initialiseAfterCreation(false);
    w.setInputText(toQString((dir / "tree").string()));
    w.outputFolderBox()->setEditText(toQString(dir.path().string()));
    QImage closed, open;
    test::whenReady([&] {
      ProgressWindow* progress = test::openProgressWindow();
      if (!progress || progress->workerRunning()) return false;
      closed = progress->grab().toImage();
      progress->detailsButton()->click();
      QCoreApplication::processEvents();
      open = progress->grab().toImage();
      progress->okButton()->click();
      return true;
    });
    w.runCommand(kCommandConvert);
    save(closed, "progress-folder-finished");
    save(open, "progress-folder-details");
  }
};

}  // namespace tarvex

QTEST_MAIN(tarvex::ScreenshotsTest)
#include "screenshots_test.moc"
