// The snapshot's pictures, taken of a stand-in window with the controls the
// snapshot fills, and of the main window itself.
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <filesystem>

#include "i18n/catalogue.h"
#include "platform/paths.h"
#include "support/program.h"
#include "ui/about/snapshot.h"

using namespace tarvex;

class SnapshotTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { LoadCatalogue(); }

  void examplesEndInAnInputExtension() {
    const std::vector<std::string> names = snapshotExampleNames();
    QCOMPARE(names.size(), size_t(7));
    QCOMPARE(names[0], std::string("c:\\images\\pic0102.bmp"));
    QCOMPARE(names[3], std::string("c:\\images\\velmora.bmp"));
    QCOMPARE(names[6], std::string("c:\\images\\winter.bmp"));
  }

  void folderMustExist() {
    test::TempDir dir;
    QCOMPARE(snapshotFolder(dir.path().string()), dir.path().string() + "/");
    QCOMPARE(snapshotFolder((dir / "missing").string()), std::string());
    QCOMPARE(snapshotFolder(""), programFolder());
  }

  void writesBothPicturesOfTheWindow() {
    QWidget window;
    auto* input = new QLineEdit(&window);
    auto* format = new QComboBox(&window);
    auto* folder = new QComboBox(&window);
    auto* convert = new QPushButton("Convert", &window);
    folder->setEditable(true);
    auto* layout = new QVBoxLayout(&window);
    for (QWidget* w : {static_cast<QWidget*>(input), static_cast<QWidget*>(format), static_cast<QWidget*>(folder),
                       static_cast<QWidget*>(convert)})
      layout->addWidget(w);
    SnapshotScene scene;
    scene.window = &window;
    scene.showInputFile = [input](const QString& text) { input->setText(text); };
    scene.addOutputFolder = [folder](const QString& text) {
      folder->addItem(text);
      folder->setCurrentText(text);
    };
    scene.focusOrder = {format, folder, convert};

    window.resize(510, 260);
    window.show();
    test::TempDir dir;
    const std::string target = dir.path().string() + "/";
    QVERIFY(photographScene(scene, target));
    QCOMPARE(input->text(), QString("c:\\images\\velmora.bmp"));
    QCOMPARE(folder->currentText(), QString("d:\\converted\\"));
    QCOMPARE(QApplication::focusWidget(), convert);

    const QImage full(QString::fromStdString(target + "tarvex1.jpg"), "JPG");
    const QImage small(QString::fromStdString(target + "tarvex1x.jpg"), "JPG");
    QCOMPARE(full.size(), window.size() * window.devicePixelRatio());
    QCOMPARE(small.size(), QSize(full.width() / 2, full.height() / 2));
    const std::filesystem::path shots = std::filesystem::path(test::buildDir()) / "screenshots" / "ui_about";
    std::filesystem::create_directories(shots);
    std::filesystem::copy_file(target + "tarvex1.jpg", shots / "snapshot_standin.jpg",
                               std::filesystem::copy_options::overwrite_existing);
  }
};

QTEST_MAIN(SnapshotTest)
#include "snapshot_test.moc"
