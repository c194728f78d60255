#include "ui/preferences/page_controls.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <variant>

#include "i18n/catalogue.h"
#include "ui/messages.h"
#include "ui/preferences/setting_values.h"

namespace tarvex {

namespace {

constexpr int kScrollStep = 10;

// The accessible name of a row's controls: its caption without the colon.
QString accessibleCaption(const QString& caption) {
  return caption.endsWith(':') ? caption.chopped(1) : caption;
}

// The number a rule's source row shows: a check's state or a list's index.
int rowValue(const RowWidgets& row) {
  if (auto* box = qobject_cast<QCheckBox*>(row.control)) return box->isChecked() ? 1 : 0;
  if (auto* box = qobject_cast<QComboBox*>(row.control)) return box->currentIndex();
  return 0;
}

bool holds(std::uint32_t values, int value) { return value >= 0 && value < 32 && (values >> value) & 1u; }

void setRowEnabled(const RowWidgets& row, bool enabled) {
  for (QWidget* widget : {static_cast<QWidget*>(row.caption), row.control, row.partner})
    if (widget) widget->setEnabled(enabled);
}

void setRowVisible(const RowWidgets& row, bool visible) {
  for (QWidget* widget : {static_cast<QWidget*>(row.caption), row.control, row.partner})
    if (widget) widget->setVisible(visible);
}

// Copies one setting; a row without the field (a fixed choice) copies nothing.
void copySetting(ConversionSettings& to, const ConversionSettings& from, const SettingField& field) {
  std::visit(
      [&](auto member) {
        if (member) to.*member = from.*member;
      },
      field);
}

// The row of the section that edits what `rule` looks at; nullptr when none does.
const RowWidgets* ruleSource(const SectionWidgets& section, const RowRule& rule) {
  for (const RowWidgets& row : section.rows)
    if (rule.looksAt(row.row->field)) return &row;
  return nullptr;
}

// True when `row` is what a rule of its section, or the page's sub-pages, look at.
bool isRuleSource(const SectionWidgets& section, const RowWidgets& row) {
  const PageSection& table = *section.section;
  for (const PageRow& other : table.rows)
    if (other.rule.looksAt(row.row->field)) return true;
  return row.row == &table.rows[0] && table.name == pageKeys()[static_cast<size_t>(table.page)];
}

}  // namespace

// ---- the choosers of the system

PreferencesChoosers systemChoosers() {
  PreferencesChoosers choosers;
  choosers.colour = [](int initial, QWidget* parent) -> std::optional<int> {
    QColor chosen = QColorDialog::getColor(QColor(initial & 0xFF, (initial >> 8) & 0xFF, (initial >> 16) & 0xFF), parent);
    if (!chosen.isValid()) return std::nullopt;
    return chosen.red() + 256 * chosen.green() + 65536 * chosen.blue();
  };
  choosers.font = [](const QFont& initial, QWidget* parent) -> std::optional<QFont> {
    bool ok = false;
    QFont chosen = QFontDialog::getFont(&ok, initial, parent);
    return ok ? std::optional<QFont>(chosen) : std::nullopt;
  };
  choosers.picture = [](const QString& start, QWidget* parent) -> std::optional<QString> {
    QString chosen = QFileDialog::getOpenFileName(parent, toQString(LookupText("Dialog", "Select Watermark Image")),
                                                  start, toQString(watermarkPictureFilter()));
    return chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen);
  };
  choosers.askResetToDefaults = [](QWidget* parent) {
    return askYesNo(parent, "Reset to Defaults", "Ask reset to defaults");
  };
  return choosers;
}

// ---- building

PreferencesPages::PreferencesPages(std::vector<ThemeInfo> themes, PreferencesChoosers choosers)
    : themes_(std::move(themes)), choosers_(std::move(choosers)) {}

void PreferencesPages::build(const std::vector<QWidget*>& pages) {
  const std::span<const PageSection> table = preferencesSections();
  sections_.resize(table.size());
  for (size_t i = 0; i < table.size(); ++i)
    buildSection(sections_[i], table[i], pages[static_cast<size_t>(table[i].page)]);
}

void PreferencesPages::buildSection(SectionWidgets& built, const PageSection& section, QWidget* page) {
  built.section = &section;
  if (section.contentHeight > 0) {
    auto* scroll = placeWidget<QScrollArea>(page, 0, section.top, 450, section.height);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->verticalScrollBar()->setSingleStep(kScrollStep);
    built.content = new QWidget;
    built.content->setFixedSize(420, section.contentHeight);
    built.area = scroll;
  } else {
    built.area = built.content = placeWidget<QWidget>(page, 0, section.top, 450, section.height);
  }
  built.area->setObjectName(toQString(section.name));
  built.rows.resize(section.rows.size());
  for (size_t r = 0; r < section.rows.size(); ++r) buildRow(built, static_cast<int>(r));
  for (RowWidgets& row : built.rows) {
    connectRules(built, row);
    row.shape->connect(built);
  }
  // Only now into the scroll area, which shows and so polishes what it is
  // given: the rows are then polished with it, not one by one later.
  if (built.area != built.content) static_cast<QScrollArea*>(built.area)->setWidget(built.content);
}

void PreferencesPages::buildRow(SectionWidgets& section, int index) {
  const PageRow& row = section.section->rows[static_cast<size_t>(index)];
  RowWidgets& built = section.rows[static_cast<size_t>(index)];
  QWidget* parent = section.content;
  built.row = &row;
  built.caption = placeWidget<QLabel>(parent, kCaptionX, kCaptionTop + kRowHeight * index, kCaptionWidth, 20);
  const QString caption = preferencesText(row.caption);
  const QString name = accessibleCaption(caption);
  built.caption->setText(caption);
  built.caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  built.shape = makeRowControl(row, context_);
  built.shape->build(built, parent, kControlTop + kRowHeight * index, name);
  built.caption->setBuddy(built.control);
  built.control->setObjectName(toQString(row.caption));
  built.control->setAccessibleName(name);
  if (built.partner && built.partner->accessibleName().isEmpty())
    built.partner->setAccessibleName(name);
  if (row.rule.kind == RowRule::Hidden) setRowVisible(built, false);
}

// A row that a rule or a sub-page depends on re-applies the page's rules.
void PreferencesPages::connectRules(SectionWidgets& section, RowWidgets& row) {
  if (!isRuleSource(section, row)) return;
  const int page = section.section->page;
  if (auto* box = qobject_cast<QCheckBox*>(row.control))
    QObject::connect(box, &QCheckBox::toggled, box, [this, page] { applyRules(page); });
  if (auto* box = qobject_cast<QComboBox*>(row.control))
    QObject::connect(box, &QComboBox::currentIndexChanged, box, [this, page] { applyRules(page); });
}

// ---- loading

void PreferencesPages::load(const ConversionSettings& from) {
  edited_ = from;
  for (SectionWidgets& section : sections_)
    for (RowWidgets& row : section.rows) {
      const QSignalBlocker block(row.control);
      row.shape->load(edited_);
    }
  for (int page = 0; page < kPageCount; ++page) applyRules(page);
}

// ---- rules

bool PreferencesPages::sectionShown(const SectionWidgets& section) const {
  const SectionRule& rule = section.section->show;
  if (rule.kind == SectionRule::Always) return true;
  // The page's first row decides: the format selector or the type choice.
  for (const SectionWidgets& head : sections_) {
    if (head.section->page != section.section->page) continue;
    auto* box = qobject_cast<QComboBox*>(head.rows[0].control);
    if (rule.kind == SectionRule::WhenValue) return holds(rule.values, box->currentIndex());
    const std::vector<std::string>& keys = formatKeys(*head.rows[0].row);
    const int data = box->currentData().isValid() ? box->currentData().toInt() : -1;
    return data >= 0 && static_cast<size_t>(data) < keys.size() && keys[static_cast<size_t>(data)] == section.section->name;
  }
  return false;
}

void PreferencesPages::applyRules(int page) {
  for (SectionWidgets& section : sections_) {
    if (section.section->page != page) continue;
    section.area->setVisible(sectionShown(section));
    for (RowWidgets& row : section.rows) {
      const RowRule& rule = row.row->rule;
      if (rule.kind == RowRule::Always || rule.kind == RowRule::Hidden) continue;
      const RowWidgets* source = ruleSource(section, rule);
      if (!source) continue;
      const bool holdsNow = holds(rule.values, rowValue(*source));
      if (rule.kind == RowRule::EnableWhen) setRowEnabled(row, holdsNow);
      if (rule.kind == RowRule::ShowWhen) setRowVisible(row, holdsNow);
    }
  }
}

// ---- storing

void PreferencesPages::storeRows(ConversionSettings& s) const {
  for (const SectionWidgets& section : sections_)
    for (const RowWidgets& row : section.rows) row.shape->store(s);
}

void PreferencesPages::store(ConversionSettings& into) {
  storeRows(edited_);
  deriveColourCorrection(edited_);
  for (const SectionWidgets& section : sections_)
    for (const RowWidgets& row : section.rows) {
      copySetting(into, edited_, row.row->field);
      copySetting(into, edited_, row.row->extra);
    }
  into.doImageColorCorrection = edited_.doImageColorCorrection;
}

ConversionSettings PreferencesPages::current() const {
  ConversionSettings now = edited_;
  storeRows(now);
  deriveColourCorrection(now);
  return now;
}

namespace {

// The change signal of each kind of control a row is made of.
void watchWidget(QWidget* widget, const std::function<void()>& changed) {
  if (auto* box = qobject_cast<QCheckBox*>(widget)) QObject::connect(box, &QCheckBox::toggled, box, changed);
  if (auto* box = qobject_cast<QComboBox*>(widget)) {
    QObject::connect(box, &QComboBox::currentIndexChanged, box, changed);
    QObject::connect(box, &QComboBox::editTextChanged, box, changed);
  }
  if (auto* box = qobject_cast<QSpinBox*>(widget)) QObject::connect(box, &QSpinBox::valueChanged, box, changed);
  if (auto* box = qobject_cast<QDoubleSpinBox*>(widget))
    QObject::connect(box, &QDoubleSpinBox::valueChanged, box, changed);
  if (auto* field = qobject_cast<QLineEdit*>(widget)) QObject::connect(field, &QLineEdit::textChanged, field, changed);
}

}  // namespace

void PreferencesPages::watchEdits(const std::function<void()>& changed) {
  for (SectionWidgets& section : sections_)
    for (RowWidgets& row : section.rows) {
      watchWidget(row.control, changed);
      if (row.partner) watchWidget(row.partner, changed);
    }
}

int PreferencesPages::rebuildRequest(const ConversionSettings& s, int current) const {
  ConversionSettings chosen = s;
  storeRows(chosen);
  return rebuildRequestFor(s, chosen.uiSize, chosen.uiTheme, current);
}

RowWidgets* PreferencesPages::find(std::string_view sectionName, std::string_view caption) {
  for (SectionWidgets& section : sections_) {
    if (section.section->name != sectionName) continue;
    for (RowWidgets& row : section.rows)
      if (row.row->caption == caption) return &row;
  }
  return nullptr;
}

}  // namespace tarvex
