#include "ui/about/uninstall_survey.h"

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>

#include "i18n/catalogue.h"
#include "ui/about/info_commands.h"
#include "ui/about/secondary_window.h"
#include "ui/messages.h"
#include "update/web_links.h"

namespace tarvex {

QDialog* createUninstallSurvey() {
  auto* window = new QDialog;
  window->setObjectName("uninstallSurvey");
  window->setWindowTitle(toQString(LookupText("Uninstall", "Title")));
  window->setFixedSize(300, 100);
  centreWindow(window, nullptr);

  auto* visit = new QCheckBox(toQString(LookupText("Uninstall", "Uninstall Text")), window);
  visit->setObjectName("visitCentre");
  visit->setGeometry(30, 20, 250, 20);
  visit->setChecked(true);

  auto* next = new QPushButton(toQString(LookupText("Uninstall", "Next")), window);
  next->setObjectName("next");
  next->setGeometry(200, 60, 80, 25);
  next->setDefault(true);
  QObject::connect(next, &QPushButton::clicked, window, [window, visit] {
    if (visit->isChecked()) openOrExplain(uninstallPageAddress());
    window->accept();
  });
  return window;
}

void runUninstallSurveyWindow() {
  QDialog* window = createUninstallSurvey();
  window->exec();
  delete window;
}

}  // namespace tarvex
