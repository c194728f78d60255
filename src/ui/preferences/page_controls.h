// The one builder, loader and storer of the Preferences pages: they walk the
// rows of page_table.h and make, fill and read the controls of each shape.
#pragma once

// Before any Qt header: image_sets.h has a member named "slots", a Qt macro.
#include "gfx/themes.h"

#include <QDoubleSpinBox>
#include <QFont>
#include <QSpinBox>
#include <QString>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/preferences/page_table.h"

class QComboBox;
class QLabel;
class QWidget;

namespace tarvex {

// The system choosers the pages open; tests put their own answers here.
struct PreferencesChoosers {
  // The chosen colour (R + 256 G + 65536 B), or nothing when cancelled.
  std::function<std::optional<int>(int initial, QWidget* parent)> colour;
  std::function<std::optional<QFont>(const QFont& initial, QWidget* parent)> font;
  // The chosen watermark picture, or nothing when cancelled.
  std::function<std::optional<QString>(const QString& start, QWidget* parent)> picture;
  // The Defaults question; true for Yes.
  std::function<bool(QWidget* parent)> askResetToDefaults;
};

// The system's own choosers and the "Msg" question.
PreferencesChoosers systemChoosers();

// A spin box that takes any typed text: the text reads as an integer (no
// digits read as 0), clamped to the range, and is written back at once unless
// it is still a bare sign or empty (then when editing ends).
class LenientSpinBox : public QSpinBox {
 public:
  explicit LenientSpinBox(QWidget* parent);
  // The value the text shows now, clamped (also while it is being typed).
  int typedValue() const;

 protected:
  QValidator::State validate(QString& text, int& pos) const override;
  int valueFromText(const QString& text) const override;
  void fixup(QString&) const override {}

 private:
  void rewriteTyped(const QString& text);
};

// The gamma box: its value is gamma x 100 (1..999) and its text the gamma with
// two decimals. Typed text reads as a real number.
class GammaSpinBox : public QDoubleSpinBox {
 public:
  explicit GammaSpinBox(QWidget* parent);
  double typedValue() const;

 protected:
  QValidator::State validate(QString& text, int& pos) const override;
  double valueFromText(const QString& text) const override;
  QString textFromValue(double value) const override;
  void fixup(QString&) const override {}

 private:
  void rewriteTyped(const QString& text);
};

// The widgets of one row: its caption, its control and, for the shapes made
// of two, the second one (unit box, spin box, colour field, chooser button).
struct RowWidgets {
  const PageRow* row = nullptr;
  QLabel* caption = nullptr;
  QWidget* control = nullptr;
  QWidget* partner = nullptr;
};

struct SectionWidgets {
  const PageSection* section = nullptr;
  QWidget* area = nullptr;     // what is shown or hidden (the scroll area when it scrolls)
  QWidget* content = nullptr;  // where the rows lie
  std::vector<RowWidgets> rows;
};

// All sections of the nine pages, built once per opening of the window.
class PreferencesPages {
 public:
  PreferencesPages(std::vector<ThemeInfo> themes, PreferencesChoosers choosers);

  // Builds the controls of every section onto pages[section.page] (450x255 each).
  void build(const std::vector<QWidget*>& pages);
  // Settings -> controls, then every visibility and enabling rule once.
  void load();
  // Controls -> settings, in page order, and the derived colour-correction switch.
  void store();
  // The rebuild request the Interface page's choices give against the settings.
  int rebuildRequest(int current) const;

  // Applies the visibility and enabling rules of one page.
  void applyRules(int page);

  // A row by section name and caption key; nullptr when there is none.
  RowWidgets* find(std::string_view section, std::string_view caption);
  const std::vector<SectionWidgets>& sections() const { return sections_; }

 private:
  void buildRow(SectionWidgets& section, int index);
  void loadRow(RowWidgets& row);
  void storeRow(const RowWidgets& row) const;
  void connectRow(SectionWidgets& section, RowWidgets& row);
  bool sectionShown(const SectionWidgets& section) const;
  void chooseColour(RowWidgets& row);
  void chooseListColour(RowWidgets& row);
  void chooseFont(SectionWidgets& section, RowWidgets& row);
  void choosePicture(RowWidgets& row);

  std::vector<ThemeInfo> themes_;
  PreferencesChoosers choosers_;
  std::vector<SectionWidgets> sections_;
};

}  // namespace tarvex
