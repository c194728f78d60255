// "Find a File Converter": two extension fields and Search, which opens the
// vendor's search page for the pair.
#pragma once

class QDialog;
class QWidget;

namespace tarvex {

// Builds the search window (370 x 60) over `parent`; not yet shown.
QDialog* createConverterSearchWindow(QWidget* parent);

}  // namespace tarvex
