// The Preferences window: nine pages that edit every setting.
#pragma once

#include <functional>

class QWidget;

namespace tarvex {

struct ConversionSettings;

// Hears the settings as the Preferences window edits them, before OK.
using EditedSettingsListener = std::function<void(const ConversionSettings&)>;

// Opens the Preferences window modally, centred on `parent`, at the page that
// appState().preferencesStartPage selects. Returns true when OK or Defaults
// stored the settings: appState().rebuildRequest is then set and the
// preferences are saved, and the caller runs its refresh after preferences.
// False when the window was cancelled (nothing changed). `listener`, when
// set, is called with the edited copy after each change of a row. The window
// is modal to `parent` only, so that other windows (the preview) stay in use.
bool runPreferencesWindow(QWidget* parent, const EditedSettingsListener& listener = {});

}  // namespace tarvex
