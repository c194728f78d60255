// The Preferences window: the page selector, the header strip, the nine pages
// and Defaults / OK / Cancel. runPreferencesWindow (preferences_window.h)
// opens it; tests make one directly to reach its controls.
#pragma once

#include "ui/preferences/page_controls.h"  // first: see there

#include <QDialog>
#include <string_view>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace tarvex {

class PreferencesDialog : public QDialog {
 public:
  // Builds and loads every page and shows `startPage` (0..8). `themes` is the
  // theme list of the Interface page (sorted; empty for the item "None").
  PreferencesDialog(QWidget* parent, std::vector<ThemeInfo> themes, int startPage,
                    PreferencesChoosers choosers = systemChoosers());

  // Sets the header text and shows page `index`.
  void showPage(int index);
  int currentPage() const;
  QWidget* page(int index) const;
  QString headerText() const;

  PreferencesPages& pages() { return pages_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* defaultsButton() const { return defaults_; }
  QListWidget* selector() const { return selector_; }

 private:
  void storeAndSave();
  void resetToDefaults();

  PreferencesPages pages_;
  PreferencesChoosers choosers_;
  QListWidget* selector_ = nullptr;
  QLabel* header_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QPushButton* defaults_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

// The theme list of the Interface page: the themes listed at start-up, sorted.
std::vector<ThemeInfo> installedThemeList();

}  // namespace tarvex
