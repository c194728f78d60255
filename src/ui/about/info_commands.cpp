#include "ui/about/info_commands.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <thread>

#include "core/settings.h"
#include "i18n/catalogue.h"
#include "platform/data_folder.h"
#include "platform/date.h"
#include "platform/desktop_open.h"
#include "ui/about/about_window.h"
#include "ui/about/converter_search_window.h"
#include "ui/about/secondary_window.h"
#include "ui/messages.h"
#include "update/update_check.h"
#include "update/web_address.h"
#include "update/web_links.h"

namespace tarvex {

namespace {

// Runs the fetch on a thread of its own while this thread's event loop keeps
// turning, so the window repaints. The window is disabled meanwhile: input
// given to it is dropped (not held back and replayed afterwards), so the
// check cannot be started twice or the settings changed under it.
std::string fetchWithoutFreezing(QWidget* parent, const std::string& url, const std::string& agent) {
  QPointer<QWidget> window = parent;
  const bool wasEnabled = window && window->isEnabled();
  if (wasEnabled) window->setEnabled(false);
  QApplication::setOverrideCursor(Qt::BusyCursor);
  std::string text;
  QEventLoop loop;
  std::thread worker([&] {
    text = FetchWebText(url, agent);
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  QApplication::restoreOverrideCursor();
  if (wasEnabled && window) window->setEnabled(true);
  return text;
}

void showInformation(QWidget* parent, const std::string& title, const std::string& text) {
  QMessageBox box(QMessageBox::Information, toQString(title), toQString(text), QMessageBox::Ok, parent);
  box.exec();
}

UpdateDialogs windowDialogs(QWidget* parent) {
  UpdateDialogs dialogs;
  dialogs.ask = [parent](std::string_view titleKey, std::string_view textKey) {
    return askYesNo(parent, titleKey, textKey);
  };
  dialogs.showInformation = [parent](const std::string& title, const std::string& text) {
    showInformation(parent, title, text);
  };
  dialogs.fetch = [parent](const std::string& url, const std::string& agent) {
    return fetchWithoutFreezing(parent, url, agent);
  };
  return dialogs;
}

}  // namespace

void showAboutWindow(QWidget* parent) { openSecondaryWindow(createAboutWindow(parent), parent); }
void showConverterSearch(QWidget* parent) { openSecondaryWindow(createConverterSearchWindow(parent), parent); }
void openManual() { openWithDesktop(manualPath()); }
void sendFeedback() { openWithDesktop(feedbackMailAddress()); }
void visitHomepage() { openWithDesktop(productPageAddress()); }
void checkForUpdateNow(QWidget* parent) { CheckForUpdate(windowDialogs(parent)); }

void runScheduledUpdateCheck(QWidget* parent) {
  RunScheduledUpdateCheck(windowDialogs(parent), settings(), nowDateValue());
}

}  // namespace tarvex
