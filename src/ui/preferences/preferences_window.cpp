#include "ui/preferences/preferences_window.h"

#include "ui/preferences/preferences_dialog.h"  // first: see page_controls.h

#include <QGuiApplication>
#include <QScreen>

#include "core/settings.h"
#include "persist/session.h"

namespace tarvex {

bool runPreferencesWindow(QWidget* parent, const EditedSettingsListener& listener) {
  PreferencesDialog dialog(parent, installedThemeList(), appState().preferencesStartPage);
  // The next Preferences... opens General again, whatever this one showed.
  appState().preferencesStartPage = 0;
  const QRect around = parent ? parent->geometry() : QGuiApplication::primaryScreen()->availableGeometry();
  dialog.move(around.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
  if (listener) dialog.pages().watchEdits([&dialog, &listener] { listener(dialog.pages().current()); });
  if (parent) dialog.setWindowModality(Qt::WindowModal);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace tarvex
