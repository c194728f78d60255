#include "ui/about/info_commands.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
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
#include "persist/session.h"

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
  runMessageBox(box);
}

UpdateDialogs windowDialogs(QWidget* parent) {
  UpdateDialogs dialogs;
  dialogs.ask = [parent](std::string_view titleKey, std::string_view textKey) {
    return askYesNo(parent, titleKey, textKey);
  };
  dialogs.showInformation = [parent](const std::string& title, const std::string& text) {
    showInformation(parent, title, text);
  };
  dialogs.openPage = [](const std::string& address) { openOrExplain(address); };
  dialogs.fetch = [parent](const std::string& url, const std::string& agent) {
    return fetchWithoutFreezing(parent, url, agent);
  };
  return dialogs;
}

// An opener that fails, fails at once; one still running after this long is
// showing the target.
constexpr int kOpenerWatchMs = 10000;
constexpr int kOpenerPollMs = 100;

// What the user opens by hand: a mail address without "mailto:" and the
// subject, anything else as it stands.
std::string byHand(const std::string& target) {
  constexpr std::string_view kMailto = "mailto:";
  if (!target.starts_with(kMailto)) return target;
  const std::string address = target.substr(kMailto.size());
  return address.substr(0, address.find('?'));
}

void explainUnopened(const std::string& target) {
  ShowWarning(FormatText(LookupText("Msg", "Cannot open"), byHand(target)));
}

}  // namespace

void openOrExplain(const std::string& target) {
  DesktopOpener opener;
  if (!startDesktopOpener(target, opener)) {
    explainUnopened(target);
    return;
  }
  // Watched from the event loop: the window stays usable meanwhile.
  auto* watch = new QTimer(QCoreApplication::instance());
  QObject::connect(watch, &QTimer::timeout, watch, [watch, opener, target, elapsed = 0]() mutable {
    const OpenerState state = checkDesktopOpener(opener);
    elapsed += kOpenerPollMs;
    if (state == OpenerState::Running && elapsed < kOpenerWatchMs) return;
    releaseDesktopOpener(opener);
    watch->deleteLater();
    watch->stop();
    if (state == OpenerState::Failed) explainUnopened(target);
  });
  watch->start(kOpenerPollMs);
}

void showAboutWindow(QWidget* parent) { openSecondaryWindow(createAboutWindow(parent), parent); }
void showConverterSearch(QWidget* parent) { openSecondaryWindow(createConverterSearchWindow(parent), parent); }
void openManual() { openOrExplain(manualPath()); }
void sendFeedback() { openOrExplain(feedbackMailAddress()); }
void visitHomepage() { openOrExplain(productPageAddress()); }
void checkForUpdateNow(QWidget* parent) { CheckForUpdate(windowDialogs(parent)); }

void runScheduledUpdateCheck(QWidget* parent) {
  RunScheduledUpdateCheck(windowDialogs(parent), settings(), nowDateValue());
}

}  // namespace tarvex
