#include "ui/preferences/preferences_dialog.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <algorithm>

#include "i18n/catalogue.h"
#include "persist/preferences.h"
#include "ui/interface_images.h"
#include "ui/messages.h"
#include "persist/session.h"

namespace tarvex {

namespace {

QString pageName(int index) { return toQString(LookupText("Preferences", pageKeys()[static_cast<size_t>(index)])); }

QString dialogText(std::string_view key) { return toQString(LookupText("Dialog", key)); }

}  // namespace

std::vector<ThemeInfo> installedThemeList() { return sortedThemeList(listedThemes()); }

PreferencesDialog::PreferencesDialog(QWidget* parent, std::vector<ThemeInfo> themes, int startPage,
                                     PreferencesChoosers choosers)
    : QDialog(parent), pages_(std::move(themes), choosers), choosers_(std::move(choosers)) {
  setWindowTitle(toQString(LookupText("Preferences", "Title")));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(600, 350);

  selector_ = new QListWidget(this);
  selector_->setGeometry(10, 10, 125, 290);
  selector_->setAccessibleName(toQString(LookupText("Preferences", "Title")));
  for (int i = 0; i < kPageCount; ++i) selector_->addItem(pageName(i));

  // The header strip: the page's name in bold on white.
  header_ = new QLabel(this);
  header_->setGeometry(145, 10, 445, 30);
  header_->setAutoFillBackground(true);
  QPalette palette = header_->palette();
  palette.setColor(QPalette::Window, Qt::white);
  palette.setColor(QPalette::WindowText, Qt::black);
  header_->setPalette(palette);
  header_->setIndent(8);
  QFont headerFont = font();
  headerFont.setPointSize(10);
  headerFont.setBold(true);
  header_->setFont(headerFont);

  stack_ = new QStackedWidget(this);
  stack_->setGeometry(145, 45, 450, 255);
  std::vector<QWidget*> pageWidgets;
  for (int i = 0; i < kPageCount; ++i) {
    auto* pageWidget = new QWidget;
    pageWidget->setObjectName(toQString(pageKeys()[static_cast<size_t>(i)]));
    stack_->addWidget(pageWidget);
    pageWidgets.push_back(pageWidget);
  }
  pages_.build(pageWidgets);

  defaults_ = new QPushButton(dialogText("Defaults"), this);
  defaults_->setGeometry(10, 313, 90, 27);
  ok_ = new QPushButton(dialogText("OK"), this);
  ok_->setGeometry(410, 313, 88, 27);
  ok_->setDefault(true);
  cancel_ = new QPushButton(dialogText("Cancel"), this);
  cancel_->setGeometry(505, 313, 88, 27);

  pages_.load(settings());
  connect(selector_, &QListWidget::currentRowChanged, this, [this](int row) { showPage(row); });
  connect(ok_, &QPushButton::clicked, this, &PreferencesDialog::storeAndSave);
  connect(defaults_, &QPushButton::clicked, this, &PreferencesDialog::resetToDefaults);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);  // Escape and the close box reject too

  showPage(std::clamp(startPage, 0, kPageCount - 1));
  selector_->setFocus();
}

void PreferencesDialog::showPage(int index) {
  if (index < 0 || index >= kPageCount) return;
  header_->setText(pageName(index));
  stack_->setCurrentIndex(index);
  if (selector_->currentRow() != index) selector_->setCurrentRow(index);
}

int PreferencesDialog::currentPage() const { return stack_->currentIndex(); }
QWidget* PreferencesDialog::page(int index) const { return stack_->widget(index); }
QString PreferencesDialog::headerText() const { return header_->text(); }

void PreferencesDialog::storeAndSave() {
  appState().rebuildRequest = pages_.rebuildRequest(settings(), appState().rebuildRequest);
  pages_.store(settings());
  SavePreferences();  // a file that cannot be written keeps the settings for this run
  accept();
}

void PreferencesDialog::resetToDefaults() {
  if (!choosers_.askResetToDefaults(this)) return;
  applyDefaults(false);  // the recent output folders empty with it; the window's edits are dropped
  appState().rebuildRequest = pages_.rebuildRequest(settings(), appState().rebuildRequest);
  SavePreferences();
  accept();
}

}  // namespace tarvex
