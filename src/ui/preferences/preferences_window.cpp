#include "ui/preferences/preferences_window.h"

#include "ui/preferences/preferences_dialog.h"  // first: see page_controls.h

#include <QGuiApplication>
#include <QScreen>

#include "core/settings.h"
#include "persist/session.h"

namespace tarvex {

bool runPreferencesWindow(QWidget* parent) {
  PreferencesDialog dialog(parent, installedThemeList(), appState().preferencesStartPage);
  // The next Preferences... opens General again, whatever this one showed.
  appState().preferencesStartPage = 0;
  const QRect around = parent ? parent->geometry() : QGuiApplication::primaryScreen()->availableGeometry();
  dialog.move(around.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace tarvex
