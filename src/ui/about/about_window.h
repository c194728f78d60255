// The About window: the banner, the program's title and notice, the web and
// e-mail links and OK.
#pragma once

class QDialog;
class QWidget;

namespace tarvex {

// Builds the About window (360 x 240) over `parent`; not yet shown.
QDialog* createAboutWindow(QWidget* parent);

}  // namespace tarvex
