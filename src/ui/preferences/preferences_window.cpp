#include "ui/preferences/preferences_window.h"

namespace tarvex {

bool runPreferencesWindow(QWidget*) { return false; }

}  // namespace tarvex
