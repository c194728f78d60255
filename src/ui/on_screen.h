// Windows stay on the screen whatever they are asked to do: a stored place
// from a larger monitor or another scale factor, or a number edited by hand
// in the preferences file, never puts a window out of reach or makes it
// larger than the screen.
#pragma once

#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

namespace tarvex {

// The part of a screen that windows may use (without panels and docks): of
// the screen under (x, y), else of the primary screen. Empty without any.
QRect availableScreenArea(int x, int y);

// A window rectangle at (x, y) of width x height, brought inside `area`:
// first shrunk to the area's size (never below `minimum`), then moved so
// that it lies inside; what is still larger than the area (its minimum)
// starts at the area's left or top edge. Any int is taken, huge or
// negative; an empty `area` only applies the minimum.
QRect fitIntoArea(int x, int y, int width, int height, const QRect& area, QSize minimum = {});

// Moves, and where needed shrinks, the top-level `window` onto the available
// area of the screen it is on, within its own size limits.
void keepOnScreen(QWidget& window);

// Keeps every top-level window of the program on screen when it is shown
// (installed on the application object): dialogs that place themselves over
// the main window are fitted as well as the main window itself.
class OnScreenGuard : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tarvex
