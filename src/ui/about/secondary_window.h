// What the About and converter search windows share: placement over the main
// window, modal in effect while open, and focus back to the main window.
#pragma once

class QDialog;
class QImage;
class QWidget;

namespace tarvex {

struct Picture;

// Moves `window` so it is centred on `over`, or on the primary screen when
// `over` is nullptr.
void centreWindow(QWidget* window, const QWidget* over);

// Shows `window` without a loop of its own: it blocks the input of `parent`
// while it is open, is deleted when closed, and then hands the focus back to
// `parent`.
void openSecondaryWindow(QDialog* window, QWidget* parent);

// A built-in or theme picture as a QImage (a deep copy).
QImage toQImage(const Picture& picture);

}  // namespace tarvex
