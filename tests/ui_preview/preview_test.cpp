// The Preview window shows what the conversion writes: its after view is the
// output scaled down, its output line the output's own figures.
#include "../ui_main/ui_fixture.h"  // first: see there

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/formats.h"
#include "core/input_files.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "persist/preferences.h"
#include "engine/drawing/draw_module.h"
#include "engine/preview.h"
#include "engine/pipeline.h"
#include "engine/run/run_plan.h"
#include "persist/session.h"
#include "engine/run/worker.h"
#include "i18n/catalogue.h"
#include "support/bmp_fixture.h"
#include "support/program.h"
#include "ui/commands.h"
#include "ui/preferences/preferences_dialog.h"
#include "ui/preview_window.h"

namespace tarvex::test {
namespace {

// A picture larger than the proxy, smooth enough that scaling it twice (by
// the proxy, and the output by the test) gives nearly the same pixels.
BmpSpec largePicture() {
  BmpSpec spec;
  spec.width = 2400;
  spec.height = 1600;
  spec.pixel = [](int x, int y) {
    const int red = x * 255 / 2400, green = y * 255 / 1600;
    const int blue = (x / 300 + y / 300) % 2 ? 200 : 60;
    return std::uint32_t(0xFF000000u | red << 16 | green << 8 | blue);
  };
  return spec;
}

double psnr(const QImage& after, FIBITMAP* output) {
  Bitmap rgb(FreeImage_ConvertTo24Bits(output));
  Bitmap scaled(FreeImage_Rescale(rgb.get(), after.width(), after.height(), FILTER_BILINEAR));
  double error = 0;
  for (int y = 0; y < after.height(); ++y) {
    const BYTE* row = FreeImage_GetScanLine(scaled.get(), after.height() - 1 - y);
    for (int x = 0; x < after.width(); ++x) {
      const QRgb shown = after.pixel(x, y);
      const int d[3] = {qBlue(shown) - row[3 * x], qGreen(shown) - row[3 * x + 1], qRed(shown) - row[3 * x + 2]};
      for (int c : d) error += c * c;
    }
  }
  const double mse = error / (3.0 * after.width() * after.height());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

using Change = std::function<void(ConversionSettings&, const std::string& folder)>;

}  // namespace

class PreviewTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    LoadCatalogue();
    initialiseImageLibrary();
    dir_ = std::make_unique<TempDir>();
    writeBmp(*dir_ / "photo.bmp", largePicture());
    BmpSpec mark;
    mark.width = 300;
    mark.height = 120;
    writeBmp(*dir_ / "mark.bmp", mark);
  }
  void init() {
    applyDefaults(false);
    buildOutputFormats();
    buildInputFormats();
    resetWorkState();
  }
  void cleanupTestCase() { dir_.reset(); }

  void afterViewIsTheOutputScaledDown_data();
  void afterViewIsTheOutputScaledDown();
  void editsReachOnlyTheAfterView();
  void noInputSaysWhy();
  void stepsThroughAFolder();
  void actualSizeShowsOutputPixels();
  void followsThePreferencesWindow();
  void placeIsRememberedAcrossRuns();
  void recordedPlaceStaysOnScreen_data();
  void recordedPlaceStaysOnScreen();

 private:
  std::string folder() const { return dir_->path().string() + "/"; }
  std::unique_ptr<TempDir> dir_;
};

void PreviewTest::afterViewIsTheOutputScaledDown_data() {
  QTest::addColumn<Change>("change");
  // clang-format off
  QTest::newRow("rotation 90")    << Change([](ConversionSettings& s, auto&) { s.doImageRotation = 1; s.imageRotation = 90; });
  QTest::newRow("rotation 30")    << Change([](ConversionSettings& s, auto&) { s.doImageRotation = 1; s.imageRotation = 30; s.imageRotationType = 1; });
  QTest::newRow("resize")         << Change([](ConversionSettings& s, auto&) { s.doImageResize = 1; s.imageWidth = 1000; s.imageHeight = 900; s.keepAspectRatio = 1; });
  QTest::newRow("flips")          << Change([](ConversionSettings& s, auto&) { s.doImageFlipHorizontal = 1; s.doImageFlipVertical = 1; });
  QTest::newRow("adjustment")     << Change([](ConversionSettings& s, auto&) { s.doImageColorCorrection = 1; s.imageBrightness = 20; s.imageContrast = 15; s.imageGamma = 1.4f; });
  QTest::newRow("invert")         << Change([](ConversionSettings& s, auto&) { s.doImageColorCorrection = 1; s.imageInvert = 1; });
  QTest::newRow("greyscale")      << Change([](ConversionSettings& s, auto&) { s.doImageGreyscale = 1; });
  QTest::newRow("threshold")      << Change([](ConversionSettings& s, auto&) { s.doImageThreshold = 1; s.imageThreshold = 100; });
  QTest::newRow("frame")          << Change([](ConversionSettings& s, auto&) {
    s.doFrame = 1; s.solidLeft = 60; s.solidRight = 30; s.solidTop = 90; s.solidBottom = 40;
    s.solidLeftColor = s.solidRightColor = "FF0000"; s.solidTopColor = s.solidBottomColor = "0000FF"; s.solidOpacity = 255; });
  QTest::newRow("text mark")      << Change([](ConversionSettings& s, auto&) {
    s.doWatermark = 1; s.text = "Preview %width%"; s.font = "DejaVu Sans"; s.fontSize = 60; s.textPosition = 4;
    s.textXOffset = 40; s.textYOffset = 30; s.fontColor = "FFFFFF"; s.textOpacity = 255; s.backOpacity = 0; });
  QTest::newRow("picture mark")   << Change([](ConversionSettings& s, const std::string& folder) {
    s.doWatermark = 2; s.image = folder + "mark.bmp"; s.imageOpacity = 255; s.imagePosition = 8;
    s.imageXOffset = 50; s.imageYOffset = 70; });
  // clang-format on
}

void PreviewTest::afterViewIsTheOutputScaledDown() {
  QFETCH(Change, change);
  ConversionSettings& s = settings();
  change(s, folder());
  const std::string input = folder() + "photo.bmp";
  const std::string out = folder() + "out/";
  std::filesystem::create_directories(out);

  RunRequest request;
  request.settings = s;
  request.formatKey = "jpg";
  request.outputFolder = out;
  const PlannedRun planned = planRun(request);
  if (s.doWatermark == 1) QVERIFY(planned.plan.watermarkFont);
  FileJob job;
  job.inputPath = input;
  job = convertFile(planned.plan, job);
  QVERIFY2(job.converted, job.failureReason.c_str());
  Bitmap output(FreeImage_Load(FIF_JPEG, job.outputPath.c_str(), 0));
  QVERIFY(output);

  PreviewWindow window;
  window.setFormat("jpg");
  window.setSettings(s);
  window.setInputs({QString::fromStdString(input)});
  window.show();
  QTRY_VERIFY_WITH_TIMEOUT(!window.working(), 60000);

  const QImage after = window.afterView()->picture();
  QVERIFY(!after.isNull());
  QVERIFY(after.width() * after.height() <= kPreviewPixels * 11 / 10);
  const double quality = psnr(after, output.get());
  QVERIFY2(quality >= 30, qPrintable(QString("PSNR %1 dB").arg(quality)));

  const std::string name = std::filesystem::path(job.outputPath).filename().string();
  const QString line = window.outputLine()->text();
  const QString expected = QString("%1: %2 x %3 pixels, %4 bits, about ")
                               .arg(QString::fromStdString(name))
                               .arg(output.width())
                               .arg(output.height())
                               .arg(output.depth());
  QVERIFY2(line.startsWith(expected), qPrintable(line + " | " + expected));
  QCOMPARE(window.outputLine()->accessibleDescription(), line);
  const double fileSize = static_cast<double>(std::filesystem::file_size(job.outputPath));
  const double shownSize = static_cast<double>(window.shownBytes());
  QVERIFY2(std::abs(shownSize - fileSize) <= 0.02 * fileSize, qPrintable(QString("%1 vs %2").arg(shownSize).arg(fileSize)));
  QVERIFY(line.endsWith(aboutSize(window.shownBytes())));
  std::filesystem::remove_all(out);
}

// The window's own edits: the before view stays, the after view changes,
// and the saved settings bring the first picture back.
void PreviewTest::editsReachOnlyTheAfterView() {
  PreviewWindow window;
  window.setFormat("jpg");
  window.setSettings(settings());
  window.setInputs({QString::fromStdString(folder() + "photo.bmp")});
  QTRY_VERIFY_WITH_TIMEOUT(!window.working(), 60000);
  const QImage before = window.beforeView()->picture(), after = window.afterView()->picture();
  ConversionSettings edited = settings();
  edited.doImageColorCorrection = 1;
  edited.imageInvert = 1;
  window.setSettings(edited);
  QTRY_VERIFY_WITH_TIMEOUT(!window.working(), 60000);
  QCOMPARE(window.beforeView()->picture(), before);
  QVERIFY(window.afterView()->picture() != after);
  window.setSettings(settings());
  QTRY_VERIFY_WITH_TIMEOUT(!window.working(), 60000);
  QCOMPARE(window.afterView()->picture(), after);
}

void PreviewTest::noInputSaysWhy() {
  PreviewWindow window;
  window.setFormat("jpg");
  window.setSettings(settings());
  // rows: the inputs, the words the run would give
  const std::string broken = folder() + "broken.bmp";
  { std::ofstream(broken) << "BM not a bitmap"; }
  const QString emptyInput = QString::fromStdString(LookupText("Msg", "Empty input files"));
  window.setInputs({QString::fromStdString(folder() + "nothing-here.bmp")});
  QTRY_VERIFY_WITH_TIMEOUT(!window.working(), 60000);
  QCOMPARE(window.outputLine()->text(), emptyInput);
  QVERIFY(window.beforeView()->picture().isNull() && window.afterView()->picture().isNull());
  FileJob job;
  job.inputPath = broken;
  BandPool pool(1);
  QVERIFY(!loadInput(pool, job));
  window.setInputs({QString::fromStdString(broken)});
  QTRY_VERIFY_WITH_TIMEOUT(!window.working(), 60000);
  QCOMPARE(window.outputLine()->text(), QString::fromStdString("broken.bmp: " + job.failureReason));
  QVERIFY(window.afterView()->picture().isNull());
}

void PreviewTest::stepsThroughAFolder() {
  TempDir pictures;
  for (int i = 0; i < 3; ++i) {
    BmpSpec spec;
    spec.width = 40 + 10 * i;
    spec.height = 30;
    writeBmp(pictures / ("p" + std::to_string(i) + ".bmp"), spec);
  }
  PreviewWindow window;
  window.setFormat("jpg");
  window.setSettings(settings());
  window.setInputs({QString::fromStdString(pictures.path().string())});
  QTRY_VERIFY_WITH_TIMEOUT(!window.working(), 60000);
  QCOMPARE(window.placeLabel()->text(), QString("1 of 3"));
  QVERIFY(!window.previousButton()->isEnabled());
  QCOMPARE(window.beforeView()->picture().width(), 40);
  window.nextButton()->click();
  QTRY_VERIFY_WITH_TIMEOUT(!window.working(), 60000);
  QCOMPARE(window.placeLabel()->text(), QString("2 of 3"));
  QCOMPARE(window.beforeView()->picture().width(), 50);
  window.nextButton()->click();
  QTRY_VERIFY_WITH_TIMEOUT(!window.working(), 60000);
  QCOMPARE(window.placeLabel()->text(), QString("3 of 3"));
  QVERIFY(!window.nextButton()->isEnabled());
  QVERIFY(window.outputLine()->text().startsWith("p2.jpg: 60 x 30 pixels, 24 bits, about "));
}

// 1:1 shows a part of the full-size output at one pixel for one; the button
// again, the whole picture.
void PreviewTest::actualSizeShowsOutputPixels() {
  PreviewWindow window;
  window.setFormat("jpg");
  window.setSettings(settings());
  window.setInputs({QString::fromStdString(folder() + "photo.bmp")});
  window.show();
  QTRY_VERIFY_WITH_TIMEOUT(!window.working(), 60000);
  const QImage whole = window.afterView()->picture();
  window.actualSizeButton()->click();
  const QImage part = window.afterView()->picture();
  QCOMPARE(part.size(), window.afterView()->size() * window.afterView()->devicePixelRatioF());
  // The centre of the output, as the picture's own pixels are there.
  const QRgb centre = part.pixel(part.width() / 2, part.height() / 2);
  const QRgb expected = qRgb(1200 * 255 / 2400, 800 * 255 / 1600, (1200 / 300 + 800 / 300) % 2 ? 200 : 60);
  QVERIFY2(std::abs(qRed(centre) - qRed(expected)) <= 2 && std::abs(qGreen(centre) - qGreen(expected)) <= 2,
           qPrintable(QString::number(centre, 16)));
  window.actualSizeButton()->click();
  QCOMPARE(window.afterView()->picture(), whole);
}

// Through the main window: F6's command opens it on the input, each edit of
// the Preferences window before OK reaches the after view, Cancel brings
// the saved settings' picture back.
void PreviewTest::followsThePreferencesWindow() {
  WindowBench bench;
  bench.start();
  MainWindow& main = bench.openWindow();
  main.setInputText(QString::fromStdString(folder() + "photo.bmp"));
  main.runCommand(kCommandPreview);
  PreviewWindow* preview = main.previewWindow();
  QVERIFY(preview && preview->isVisible());
  QCOMPARE(preview->windowTitle(), QString("Preview"));
  QTRY_VERIFY_WITH_TIMEOUT(!preview->working(), 60000);
  const QImage before = preview->beforeView()->picture(), saved = preview->afterView()->picture();
  QVERIFY(!saved.isNull());

  bool edited = false, blocked = true;
  whenReady([&] {
    auto* dialog = dynamic_cast<PreferencesDialog*>(QApplication::activeModalWidget());
    if (!dialog) return false;
    // The preview is still in use beside it.
    blocked = QApplication::activeModalWidget()->isAncestorOf(preview) || !preview->isEnabled() ||
              dialog->windowModality() != Qt::WindowModal;
    qobject_cast<QCheckBox*>(dialog->pages().find("Adjustment", "Image Invert")->control)->setChecked(true);
    whenReady([&, dialog] {
      if (preview->working()) return false;
      edited = preview->afterView()->picture() != saved && preview->beforeView()->picture() == before;
      dialog->cancelButton()->click();
      return true;
    });
    return true;
  });
  main.runCommand(kCommandPreferences);
  QVERIFY(edited);
  QVERIFY(!blocked);
  QTRY_VERIFY_WITH_TIMEOUT(!preview->working(), 60000);
  QCOMPARE(preview->afterView()->picture(), saved);
  bench.stop();
}

// Never placed, it opens right of where Preferences opens; moved, resized and
// closed, it comes back there in the next run, through the preferences file;
// still open at the exit, its place is recorded as well.
void PreviewTest::placeIsRememberedAcrossRuns() {
  WindowBench bench;
  bench.start();
  MainWindow& first = bench.openWindow();
  first.runCommand(kCommandPreview);
  PreviewWindow* preview = first.previewWindow();
  QCOMPARE(preview->geometry(), QRect(first.geometry().center().x() + 310, first.geometry().top(), 640, 400));
  preview->setGeometry(150, 120, 500, 350);
  QCoreApplication::processEvents();
  QTest::keyClick(preview, Qt::Key_Escape);
  QVERIFY(!preview->isVisible());
  const std::string path = bench.dir().path().string() + "/config.ini";
  QVERIFY(SavePreferences(path));
  applyDefaults(false);
  QVERIFY(LoadPreferences(path));

  MainWindow& second = bench.openWindow();
  second.runCommand(kCommandPreview);
  preview = second.previewWindow();
  QCOMPARE(preview->geometry(), QRect(150, 120, 500, 350));
  preview->setGeometry(90, 80, 420, 300);
  QCoreApplication::processEvents();
  second.runCommand(kCommandExit);
  const ConversionSettings& s = settings();
  QCOMPARE(QRect(s.previewX, s.previewY, s.previewWidth, s.previewHeight), QRect(90, 80, 420, 300));
  bench.stop();
}

// Whatever the file holds, the window opens on the screen (offscreen:
// 800 x 800), the platform's frame margin allowed.
void PreviewTest::recordedPlaceStaysOnScreen_data() {
  QTest::addColumn<QRect>("recorded");
  QTest::newRow("far left and below") << QRect(-5000, 30000, 500, 350);
  QTest::newRow("past the right edge") << QRect(700, 100, 500, 350);
  QTest::newRow("larger than the screen") << QRect(0, 0, 8192, 8192);
}
void PreviewTest::recordedPlaceStaysOnScreen() {
  QFETCH(QRect, recorded);
  WindowBench bench;
  bench.start();
  ConversionSettings& s = settings();
  s.previewX = recorded.x();
  s.previewY = recorded.y();
  s.previewWidth = recorded.width();
  s.previewHeight = recorded.height();
  MainWindow& main = bench.openWindow();
  main.runCommand(kCommandPreview);
  const QWidget& preview = *main.previewWindow();
  const int margin = preview.geometry().x() - preview.frameGeometry().x();
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry().adjusted(-margin, -margin, margin, margin);
  QVERIFY2(screen.contains(preview.geometry()), qPrintable(QString("%1,%2 %3x%4").arg(preview.x()).arg(preview.y())
                                                              .arg(preview.width()).arg(preview.height())));
  QCOMPARE(preview.width(), std::min(recorded.width(), QGuiApplication::primaryScreen()->availableGeometry().width()));
  bench.stop();
}

}  // namespace tarvex::test

QTEST_MAIN(tarvex::test::PreviewTest)
#include "preview_test.moc"
