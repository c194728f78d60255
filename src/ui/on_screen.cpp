#include "ui/on_screen.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdint>

namespace tarvex {

namespace {

// One side of the fit in 64 bits, so that start + extent never overflows.
struct Span {
  std::int64_t start, extent;
};

Span fitSpan(Span wanted, std::int64_t areaStart, std::int64_t areaExtent, std::int64_t minimum) {
  std::int64_t extent = std::max(wanted.extent, minimum);
  if (areaExtent <= 0) return {wanted.start, extent};
  extent = std::max(std::min(extent, areaExtent), minimum);
  const std::int64_t last = areaStart + areaExtent - extent;  // the last start that still fits
  if (last < areaStart) return {areaStart, extent};
  return {std::clamp(wanted.start, areaStart, last), extent};
}

int toInt(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, INT32_MIN / 2, INT32_MAX / 2));
}

}  // namespace

QRect availableScreenArea(int x, int y) {
  const QScreen* screen = QGuiApplication::screenAt(QPoint(x, y));
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

QRect fitIntoArea(int x, int y, int width, int height, const QRect& area, QSize minimum) {
  const bool hasArea = area.width() > 0 && area.height() > 0;
  const Span across = fitSpan({x, width}, area.x(), hasArea ? area.width() : 0, std::max(minimum.width(), 1));
  const Span down = fitSpan({y, height}, area.y(), hasArea ? area.height() : 0, std::max(minimum.height(), 1));
  return QRect(toInt(across.start), toInt(down.start), toInt(across.extent), toInt(down.extent));
}

void keepOnScreen(QWidget& window) {
  if (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
  const QRect now = window.geometry();
  const QRect area = availableScreenArea(now.center().x(), now.center().y());
  const QRect fitted = fitIntoArea(now.x(), now.y(), now.width(), now.height(), area, window.minimumSize());
  if (fitted != now) window.setGeometry(fitted);
}

bool OnScreenGuard::eventFilter(QObject* watched, QEvent* event) {
  // The show event arrives before the window is mapped, so it opens in place.
  if (event->type() == QEvent::Show && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    const Qt::WindowType type = widget->windowType();
    if (widget->isWindow() && (type == Qt::Window || type == Qt::Dialog)) keepOnScreen(*widget);
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tarvex
