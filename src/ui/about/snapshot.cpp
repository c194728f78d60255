#include "ui/about/snapshot.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEventLoop>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

#include "core/formats.h"
#include "core/random.h"
#include "core/settings.h"
#include "platform/paths.h"
#include "ui/main_window.h"
#include "ui/messages.h"

namespace tarvex {

namespace {

constexpr int kSnapshotQuality = 90;  // 9 on the scale 0 to 10
constexpr int kSettleMs = 500;        // events to let pass before the picture
constexpr const char* kExampleOutputFolder = "d:\\converted\\";

bool saveJpeg(const QImage& picture, const std::string& path) {
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (!picture.save(&file, "JPG", kSnapshotQuality)) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

}  // namespace

std::vector<std::string> snapshotExampleNames() {
  static constexpr const char* kStems[] = {
      "c:\\images\\pic0102.",     "c:\\images\\picture_a.", "c:\\images\\picture_b.", "c:\\images\\velmora.",
      "c:\\images\\layout-haus.", "c:\\images\\summer.",    "c:\\images\\winter.",
  };
  const std::vector<std::string>& extensions = formats().inputExtensions;
  std::vector<std::string> names;
  if (extensions.empty()) return names;
  for (const char* stem : kStems)
    names.push_back(stem + extensions[randomNumber(0, static_cast<int>(extensions.size()) - 1)]);
  return names;
}

std::string snapshotFolder(std::string_view given) {
  std::string folder = given.empty() ? programFolder() : withTrailingSlash(given);
  return isFolder(folder) ? folder : std::string();
}

QImage snapshotPicture(QWidget* window) {
  QImage picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  QPainter painter(&picture);
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  painter.setFont(font);
  painter.setPen(QColor(0x40, 0x40, 0x40));
  const QRect margin = picture.rect().adjusted(4, 4, -4, -4);
  painter.drawText(margin, Qt::AlignRight | Qt::AlignBottom, toQString(kVendorWebAddress));
  return picture;
}

bool saveSnapshotPictures(const QImage& picture, const std::string& folder) {
  if (picture.isNull()) return false;
  const QImage small =
      picture.scaled(picture.width() / 2, picture.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const bool full = saveJpeg(picture, folder + "tarvex1.jpg");
  return saveJpeg(small, folder + "tarvex1x.jpg") && full;
}

bool photographScene(const SnapshotScene& scene, const std::string& folder) {
  if (!scene.window) return false;
  const std::vector<std::string> examples = snapshotExampleNames();
  if (scene.showInputFile && examples.size() > 3) scene.showInputFile(toQString(examples[3]));
  if (scene.addOutputFolder) scene.addOutputFolder(QString::fromUtf8(kExampleOutputFolder));
  for (QWidget* control : scene.focusOrder)
    if (control) control->setFocus(Qt::OtherFocusReason);
  QEventLoop settle;
  QTimer::singleShot(kSettleMs, &settle, &QEventLoop::quit);
  settle.exec();
  return saveSnapshotPictures(snapshotPicture(scene.window), folder);
}

bool takeMainWindowSnapshot(const std::string& folder) {
  MainWindow window;
  window.setGeometry(400, 400, 510, window.outerHeight(kMainInnerHeight));
  window.initialiseAfterCreation(false);
  SnapshotScene scene;
  scene.window = &window;
  scene.showInputFile = [&window](const QString& text) { window.setInputText(text); };
  scene.addOutputFolder = [&window](const QString& text) { window.showOutputFolder(text); };
  scene.focusOrder = {window.outputFormatBox(), window.outputFolderBox(), window.convertButton()};
  return photographScene(scene, folder);
}

}  // namespace tarvex
