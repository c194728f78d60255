#include "ui/about/secondary_window.h"

#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QScreen>

#include "gfx/picture.h"

namespace tarvex {

void centreWindow(QWidget* window, const QWidget* over) {
  QRect area;
  if (over) area = over->frameGeometry();
  else if (QScreen* screen = QGuiApplication::primaryScreen()) area = screen->geometry();
  const QSize size = window->size();
  window->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

void openSecondaryWindow(QDialog* window, QWidget* parent) {
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  centreWindow(window, parent);
  QPointer<QWidget> owner = parent;
  QObject::connect(window, &QDialog::finished, window, [owner] {
    if (!owner) return;
    owner->activateWindow();
    owner->setFocus();
  });
  window->open();
}

QImage toQImage(const Picture& picture) {
  if (picture.empty()) return {};
  return QImage(picture.rgba.data(), picture.width, picture.height, picture.width * 4, QImage::Format_RGBA8888)
      .copy();
}

}  // namespace tarvex
