// The Preferences window: nine pages that edit every setting.
#pragma once

class QWidget;

namespace tarvex {

// Opens the Preferences window modally, centred on `parent`, at the page that
// appState().preferencesStartPage selects. Returns true when OK or Defaults
// stored the settings: appState().rebuildRequest is then set and the
// preferences are saved, and the caller runs its refresh after preferences.
// False when the window was cancelled (nothing changed).
bool runPreferencesWindow(QWidget* parent);

}  // namespace tarvex
