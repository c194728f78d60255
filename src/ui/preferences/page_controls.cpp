#include "ui/preferences/page_controls.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "core/formats.h"
#include "core/text.h"
#include "i18n/catalogue.h"
#include "ui/interface_images.h"
#include "ui/main_window.h"
#include "ui/messages.h"
#include "ui/preferences/setting_values.h"

namespace tarvex {

namespace {

using S = ConversionSettings;

// Row geometry of every page: row i has its caption at (10, 13 + 30 i) and its
// control at (170, 10 + 30 i).
constexpr int kRowHeight = 30;
constexpr int kCaptionX = 10, kCaptionTop = 13, kCaptionWidth = 160;
constexpr int kControlX = 170, kControlTop = 10;
constexpr int kPartnerX = 340;  // unit box, spin box
constexpr int kChooserButtonX = 389;
constexpr int kScrollStep = 10;
constexpr int kGammaHigh = 999;

QString text(std::string_view key) { return toQString(LookupText("Preferences", key)); }
QString qText(const std::string& value) { return toQString(value); }
std::string utf8(const QString& value) { return value.toStdString(); }

// The accessible name of a row's controls: its caption without the colon.
QString accessibleCaption(const QString& caption) {
  return caption.endsWith(':') ? caption.chopped(1) : caption;
}

// Up to nine digits, nothing else. (A regular-expression validator compiles
// its pattern anew in every field: most of the time a number row took.)
class DigitsValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    const bool digits = std::all_of(input.cbegin(), input.cend(), [](QChar c) { return c >= '0' && c <= '9'; });
    return digits && input.size() <= 9 ? Acceptable : Invalid;
  }
};

template <class W>
W* place(QWidget* parent, int x, int y, int width, int height) {
  W* widget = new W(parent);
  widget->setGeometry(x, y, width, height);
  return widget;
}

QIcon drawSwatch(int colour, QSize size) {
  QPixmap pixmap(size);
  pixmap.fill(QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
  QPainter painter(&pixmap);
  painter.setPen(QColor(0x80, 0x80, 0x80));
  painter.drawRect(0, 0, size.width() - 1, size.height() - 1);
  return QIcon(pixmap);
}

QIcon swatchIcon(int colour, QSize size) {
  // The same few colours come back at every opening: each swatch is drawn once.
  // Kept for the life of the process (never destroyed after the application).
  static auto* drawn = new QHash<QPair<int, int>, QIcon>;
  QIcon& icon = (*drawn)[{colour, size.width()}];
  if (icon.isNull()) icon = drawSwatch(colour, size);
  return icon;
}

const std::vector<std::string>& formatKeys(const PageRow& row) {
  auto* member = std::get_if<std::string S::*>(&row.field);
  return member && *member == &S::inputFormat ? formats().inputExtensions : formats().outputExtensions;
}

std::vector<std::string> listFields(const std::string& list) {
  std::vector<std::string> fields;
  for (const std::string& field : splitText(list, ',')) fields.emplace_back(trimBlanks(field));
  return fields;
}

int clampInt(std::int64_t value, int low, int high) {
  return static_cast<int>(std::clamp<std::int64_t>(value, low, high));
}

// Date values are the local wall clock read as UTC, so they show in UTC unchanged.
QDateTime dateTimeOf(DateValue value) { return QDateTime::fromSecsSinceEpoch(value, Qt::UTC); }

std::int64_t wholeMinutes(std::int64_t seconds) { return seconds >= 0 ? seconds / 60 : -((59 - seconds) / 60); }

void setColourControls(const RowWidgets& row, int colour) {
  auto* button = static_cast<QToolButton*>(row.control);
  button->setIcon(swatchIcon(colour, QSize(34, 12)));
  button->setProperty("colour", colour);
  static_cast<QLineEdit*>(row.partner)->setText(qText(hexFromColour(colour)));
}

void addColourItem(QComboBox* box, int colour) {
  box->addItem(swatchIcon(colour, QSize(16, 16)), qText(colourItemText(colour)), colour);
}

// Lists are filled afresh at every load; clearing a new, empty box still costs
// a model reset, so only a filled one is cleared.
void emptyList(QComboBox* box) {
  if (box->count() > 0) box->clear();
}

// A fresh value pair or gamma pair from the settings.
void setPairValue(const RowWidgets& row, const ConversionSettings& s) {
  if (row.row->shape == Shape::Gamma) {
    const int value = clampInt(std::lround(s.imageGamma * 100.0), 1, kGammaHigh);
    static_cast<GammaSpinBox*>(row.partner)->setValue(value / 100.0);
    static_cast<QSlider*>(row.control)->setValue(value);
    return;
  }
  const int value = clampInt(settingNumber(s, row.row->field), row.row->low, row.row->high);
  static_cast<QSpinBox*>(row.partner)->setValue(value);
  static_cast<QSlider*>(row.control)->setValue(value + row.row->offset);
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

}  // namespace

// ---- spin boxes that take any text

LenientSpinBox::LenientSpinBox(QWidget* parent) : QSpinBox(parent) {
  connect(lineEdit(), &QLineEdit::textEdited, this, &LenientSpinBox::rewriteTyped);
}

QValidator::State LenientSpinBox::validate(QString&, int&) const { return QValidator::Acceptable; }

int LenientSpinBox::valueFromText(const QString& text) const {
  return clampInt(typedInteger(utf8(text)), minimum(), maximum());
}

int LenientSpinBox::typedValue() const { return valueFromText(lineEdit()->text()); }

void LenientSpinBox::rewriteTyped(const QString& typed) {
  const QString trimmed = typed.trimmed();
  if (trimmed.isEmpty() || trimmed == "-" || trimmed == "+") return;  // still being typed
  const QString clamped = QString::number(valueFromText(typed));
  if (clamped != trimmed) lineEdit()->setText(clamped);
}

GammaSpinBox::GammaSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {
  setLocale(QLocale::c());
  setDecimals(2);
  setRange(0.01, kGammaHigh / 100.0);
  setSingleStep(0.01);
  connect(lineEdit(), &QLineEdit::textEdited, this, &GammaSpinBox::rewriteTyped);
}

QValidator::State GammaSpinBox::validate(QString&, int&) const { return QValidator::Acceptable; }

double GammaSpinBox::valueFromText(const QString& text) const {
  return clampInt(std::llround(typedReal(utf8(text)) * 100.0), 1, kGammaHigh) / 100.0;
}

QString GammaSpinBox::textFromValue(double value) const { return QString::number(value, 'f', 2); }

double GammaSpinBox::typedValue() const { return valueFromText(lineEdit()->text()); }

void GammaSpinBox::rewriteTyped(const QString& typed) {
  // A number still being typed stays as it is ("2.", "0.0"); out of range
  // upwards or not a number at all, it is clamped at once. A gamma below 0.01
  // made only of zeros may still become one ("0.5"): it waits for the end.
  static const QRegularExpression numberSoFar(R"(^\s*[+-]?\d*\.?\d*\s*$)");
  static const QRegularExpression zerosOnly(R"(^\s*[+-]?[0.]*\s*$)");
  const double typedValue = typedReal(utf8(typed)) * 100.0;
  const bool readable = numberSoFar.match(typed).hasMatch();
  if (readable && typedValue <= kGammaHigh && (typedValue >= 0.5 || zerosOnly.match(typed).hasMatch())) return;
  lineEdit()->setText(textFromValue(valueFromText(typed)));
}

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
  for (size_t i = 0; i < table.size(); ++i) {
    const PageSection& section = table[i];
    SectionWidgets& built = sections_[i];
    built.section = &section;
    QWidget* page = pages[static_cast<size_t>(section.page)];
    if (section.contentHeight > 0) {
      auto* scroll = place<QScrollArea>(page, 0, section.top, 450, section.height);
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      scroll->verticalScrollBar()->setSingleStep(kScrollStep);
      built.content = new QWidget;
      built.content->setFixedSize(420, section.contentHeight);
      built.area = scroll;
    } else {
      built.area = built.content = place<QWidget>(page, 0, section.top, 450, section.height);
    }
    built.area->setObjectName(toQString(section.name));
    built.rows.resize(section.rows.size());
    for (size_t r = 0; r < section.rows.size(); ++r) buildRow(built, static_cast<int>(r));
    for (RowWidgets& row : built.rows) connectRow(built, row);
    // Only now into the scroll area, which shows and so polishes what it is
    // given: the rows are then polished with it, not one by one later.
    if (built.area != built.content) static_cast<QScrollArea*>(built.area)->setWidget(built.content);
  }
}

void PreferencesPages::buildRow(SectionWidgets& section, int index) {
  const PageRow& row = section.section->rows[static_cast<size_t>(index)];
  RowWidgets& built = section.rows[static_cast<size_t>(index)];
  QWidget* parent = section.content;
  const int y = kControlTop + kRowHeight * index;
  built.row = &row;
  built.caption = place<QLabel>(parent, kCaptionX, kCaptionTop + kRowHeight * index, kCaptionWidth, 20);
  const QString caption = text(row.caption);
  const QString name = accessibleCaption(caption);
  built.caption->setText(caption);
  built.caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  switch (row.shape) {
    case Shape::Choice:
    case Shape::FixedChoice:
    case Shape::Language:
    case Shape::Theme:
    case Shape::Format:
    case Shape::BitDepth:
      built.control = place<QComboBox>(parent, kControlX, y, 240, 21);
      break;
    case Shape::Check:
      built.control = place<QCheckBox>(parent, kControlX, y, 240, 20);
      break;
    case Shape::Text:
      built.control = place<QLineEdit>(parent, kControlX, y, 240, 20);
      break;
    case Shape::DateTime: {
      auto* edit = place<QDateTimeEdit>(parent, kControlX, y, 240, 20);
      edit->setTimeSpec(Qt::UTC);
      edit->setDisplayFormat("yyyy/MM/dd HH:mm");
      built.control = edit;
      break;
    }
    case Shape::Number: {
      auto* field = place<QLineEdit>(parent, kControlX, y, 160, 20);
      field->setValidator(new DigitsValidator(field));
      built.control = field;
      built.partner = place<QComboBox>(parent, kPartnerX, y, 70, 21);
      break;
    }
    case Shape::ValuePair:
    case Shape::Gamma: {
      auto* slider = place<QSlider>(parent, kControlX, y, 170, 20);
      slider->setOrientation(Qt::Horizontal);
      built.control = slider;
      if (row.shape == Shape::Gamma) {
        slider->setRange(1, kGammaHigh);
        built.partner = new GammaSpinBox(parent);
      } else {
        slider->setRange(row.low + row.offset, row.high + row.offset);
        auto* spin = new LenientSpinBox(parent);
        spin->setRange(row.low, row.high);
        built.partner = spin;
      }
      built.partner->setGeometry(kPartnerX, y, 70, 20);
      break;
    }
    case Shape::Colour: {
      auto* button = place<QToolButton>(parent, kControlX, y, 44, 22);
      button->setIconSize(QSize(34, 12));
      button->setToolTip(name);
      built.control = button;
      auto* field = place<QLineEdit>(parent, 220, y, 190, 20);
      field->setReadOnly(true);
      built.partner = field;
      break;
    }
    case Shape::ColourList:
    case Shape::FontList:
    case Shape::PicturePath: {
      if (row.shape == Shape::PicturePath)
        built.control = place<QLineEdit>(parent, kControlX, y, 214, 20);
      else
        built.control = place<QComboBox>(parent, kControlX, y, 214, 21);
      auto* button = place<QToolButton>(parent, kChooserButtonX, y, 22, 22);
      button->setText("...");
      button->setToolTip(name + "...");
      button->setAccessibleName(name + "...");
      built.partner = button;
      break;
    }
  }
  built.caption->setBuddy(built.control);
  built.control->setObjectName(toQString(row.caption));
  built.control->setAccessibleName(name);
  if (built.partner && built.partner->accessibleName().isEmpty())
    built.partner->setAccessibleName(name);
  if (row.rule.kind == RowRule::Hidden) setRowVisible(built, false);
}

void PreferencesPages::connectRow(SectionWidgets& section, RowWidgets& row) {
  const PageRow& spec = *row.row;
  const int page = section.section->page;
  // A row that a rule or a sub-page depends on re-applies the page's rules.
  bool isSource = false;
  for (const PageRow& other : section.section->rows)
    if (other.rule.source >= 0 && &section.section->rows[static_cast<size_t>(other.rule.source)] == &spec) isSource = true;
  if (&spec == &section.section->rows[0] && section.section->name == pageKeys()[static_cast<size_t>(page)]) isSource = true;
  if (isSource) {
    if (auto* box = qobject_cast<QCheckBox*>(row.control))
      QObject::connect(box, &QCheckBox::toggled, box, [this, page] { applyRules(page); });
    if (auto* box = qobject_cast<QComboBox*>(row.control))
      QObject::connect(box, &QComboBox::currentIndexChanged, box, [this, page] { applyRules(page); });
  }

  switch (spec.shape) {
    case Shape::ValuePair: {
      auto* slider = static_cast<QSlider*>(row.control);
      auto* spin = static_cast<QSpinBox*>(row.partner);
      const int offset = spec.offset;
      QObject::connect(slider, &QSlider::valueChanged, spin, [spin, offset](int value) {
        QSignalBlocker block(spin);
        spin->setValue(value - offset);
      });
      QObject::connect(spin, &QSpinBox::valueChanged, slider, [slider, offset](int value) {
        QSignalBlocker block(slider);
        slider->setValue(value + offset);
      });
      break;
    }
    case Shape::Gamma: {
      auto* slider = static_cast<QSlider*>(row.control);
      auto* spin = static_cast<GammaSpinBox*>(row.partner);
      QObject::connect(slider, &QSlider::valueChanged, spin, [spin](int value) {
        QSignalBlocker block(spin);
        spin->setValue(value / 100.0);
      });
      QObject::connect(spin, &QDoubleSpinBox::valueChanged, slider, [slider](double value) {
        QSignalBlocker block(slider);
        slider->setValue(static_cast<int>(std::lround(value * 100.0)));
      });
      break;
    }
    case Shape::Colour:
      QObject::connect(static_cast<QToolButton*>(row.control), &QToolButton::clicked, row.control,
                       [this, &row] { chooseColour(row); });
      break;
    case Shape::ColourList:
      QObject::connect(static_cast<QToolButton*>(row.partner), &QToolButton::clicked, row.partner,
                       [this, &row] { chooseListColour(row); });
      break;
    case Shape::FontList:
      QObject::connect(static_cast<QToolButton*>(row.partner), &QToolButton::clicked, row.partner,
                       [this, &section, &row] { chooseFont(section, row); });
      break;
    case Shape::PicturePath:
      QObject::connect(static_cast<QToolButton*>(row.partner), &QToolButton::clicked, row.partner,
                       [this, &row] { choosePicture(row); });
      break;
    default:
      break;
  }
}

// ---- loading

void PreferencesPages::load() {
  for (SectionWidgets& section : sections_)
    for (RowWidgets& row : section.rows) loadRow(row);
  for (int page = 0; page < kPageCount; ++page) applyRules(page);
}

void PreferencesPages::loadRow(RowWidgets& row) {
  ConversionSettings& s = settings();
  const PageRow& spec = *row.row;
  auto* box = qobject_cast<QComboBox*>(row.control);
  const QSignalBlocker blockControl(row.control);
  switch (spec.shape) {
    case Shape::Choice:
    case Shape::FixedChoice: {
      QStringList items;
      for (const SettingChoice& item : spec.items) items << text(item.captionKey);
      emptyList(box);
      box->addItems(items);
      const std::int64_t index = spec.shape == Shape::Choice ? settingNumber(s, spec.field) : 0;
      box->setCurrentIndex(index >= 0 && index < box->count() ? static_cast<int>(index) : 0);
      break;
    }
    case Shape::Language:
      emptyList(box);
      box->addItem("English");  // the one language; not a catalogue text
      box->setCurrentIndex(0);
      break;
    case Shape::Theme: {
      QStringList items;
      if (themes_.empty()) items << text("None");
      for (const ThemeInfo& theme : themes_) items << qText(theme.name.empty() ? theme.key : theme.name);
      emptyList(box);
      box->addItems(items);
      box->setCurrentIndex(themes_.empty() ? 0 : themeListIndex(themes_, s.uiTheme));
      break;
    }
    case Shape::Format: {
      if (&formatKeys(spec) == &formats().outputExtensions) {
        fillOutputFormatBox(*box, false);  // as the main window fills its own
        break;
      }
      emptyList(box);
      const std::vector<std::string>& keys = formatKeys(spec);
      const QIcon icon = menuIcon("New");
      const std::string& current = *textField(s, spec.field);
      int selected = 0;
      for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].empty()) continue;
        if (keys[i] == current) selected = box->count();
        box->addItem(icon, qText(toUpperAscii(keys[i])), static_cast<int>(i));
      }
      box->setCurrentIndex(box->count() ? selected : -1);
      break;
    }
    case Shape::BitDepth: {
      QStringList items = {text("Auto")};
      if (const OutputFormat* format = findOutputFormat(spec.formatKey))
        for (const std::string& depth : splitText(format->bitDepths, ',')) items << qText(depth);
      emptyList(box);
      box->addItems(items);  // at once: one insertion instead of one per item
      const std::int64_t value = settingNumber(s, spec.field);
      const int index = value == 0 ? 0 : box->findText(QString::number(value));
      box->setCurrentIndex(std::max(index, 0));
      break;
    }
    case Shape::Check:
      static_cast<QCheckBox*>(row.control)->setChecked(settingNumber(s, spec.field) != 0);
      break;
    case Shape::Text:
    case Shape::PicturePath:
      static_cast<QLineEdit*>(row.control)->setText(qText(*textField(s, spec.field)));
      break;
    case Shape::DateTime:
      static_cast<QDateTimeEdit*>(row.control)->setDateTime(dateTimeOf(settingNumber(s, spec.field)));
      row.control->setProperty("loaded", QVariant::fromValue<qint64>(settingNumber(s, spec.field)));
      break;
    case Shape::Number: {
      static_cast<QLineEdit*>(row.control)->setText(QString::number(settingNumber(s, spec.field)));
      auto* unit = static_cast<QComboBox*>(row.partner);
      emptyList(unit);
      static constexpr std::string_view kUnitKeys[] = {"", "Pixels", "Bytes", "Points", "Pixels"};
      unit->addItem(text(kUnitKeys[static_cast<int>(spec.unit)]));
      if (spec.unit == Unit::PixelsPercent) unit->addItem(text("Percent"));
      const std::int64_t index = spec.unit == Unit::PixelsPercent ? settingNumber(s, spec.extra) : 0;
      unit->setCurrentIndex(index >= 0 && index < unit->count() ? static_cast<int>(index) : 0);
      break;
    }
    case Shape::ValuePair:
    case Shape::Gamma: {
      const QSignalBlocker blockPartner(row.partner);
      setPairValue(row, s);
      break;
    }
    case Shape::Colour:
      setColourControls(row, colourFromHex(*textField(s, spec.field)));
      break;
    case Shape::ColourList: {
      emptyList(box);
      for (const std::string& field : listFields(*textField(s, spec.extra))) addColourItem(box, colourFromHex(field));
      const int index = box->findData(colourFromHex(*textField(s, spec.field)));
      box->setCurrentIndex(index >= 0 ? index : 0);
      break;
    }
    case Shape::FontList: {
      std::string& fonts = *textField(s, spec.extra);
      const std::string& font = *textField(s, spec.field);
      if (fonts.empty()) fonts = font;
      QStringList items;
      for (const std::string& field : listFields(fonts)) items << qText(field);
      emptyList(box);
      box->addItems(items);
      const int index = box->findText(qText(font));
      box->setCurrentIndex(index >= 0 ? index : 0);
      break;
    }
  }
}

// ---- rules

bool PreferencesPages::sectionShown(const SectionWidgets& section) const {
  const SectionRule& rule = section.section->show;
  if (rule.kind == SectionRule::Always) return true;
  // The page's first row decides: the format selector or the type choice.
  for (const SectionWidgets& head : sections_) {
    if (head.section->page != section.section->page) continue;
    auto* box = static_cast<QComboBox*>(head.rows[0].control);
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
      const bool holdsNow = holds(rule.values, rowValue(section.rows[static_cast<size_t>(rule.source)]));
      if (rule.kind == RowRule::EnableWhen) setRowEnabled(row, holdsNow);
      if (rule.kind == RowRule::ShowWhen) setRowVisible(row, holdsNow);
    }
  }
}

// ---- storing

void PreferencesPages::store() {
  for (const SectionWidgets& section : sections_)
    for (const RowWidgets& row : section.rows) storeRow(row);
  deriveColourCorrection(settings());
}

void PreferencesPages::storeRow(const RowWidgets& row) const {
  ConversionSettings& s = settings();
  const PageRow& spec = *row.row;
  auto* box = qobject_cast<QComboBox*>(row.control);
  switch (spec.shape) {
    case Shape::Choice:
      if (box->currentIndex() >= 0) setSettingNumber(s, spec.field, box->currentIndex());
      break;
    case Shape::FixedChoice:
      break;
    case Shape::Language:
      *textField(s, spec.field) = "en";
      break;
    case Shape::Theme:
      if (themes_.empty() || box->currentIndex() >= 0) *textField(s, spec.field) = themeKeyAt(themes_, box->currentIndex());
      break;
    case Shape::Format: {
      const std::vector<std::string>& keys = formatKeys(spec);
      const int data = box->currentData().isValid() ? box->currentData().toInt() : -1;
      if (data >= 0 && static_cast<size_t>(data) < keys.size()) *textField(s, spec.field) = keys[static_cast<size_t>(data)];
      break;
    }
    case Shape::BitDepth:
      setSettingNumber(s, spec.field, box->currentIndex() <= 0 ? 0 : box->currentText().toInt());
      break;
    case Shape::Check:
      setSettingNumber(s, spec.field, static_cast<QCheckBox*>(row.control)->isChecked() ? 1 : 0);
      break;
    case Shape::Text:
    case Shape::PicturePath:
      *textField(s, spec.field) = cleanStoredText(utf8(static_cast<QLineEdit*>(row.control)->text()));
      break;
    case Shape::DateTime: {
      // The field shows minutes only: an untouched field keeps its seconds.
      const qint64 loaded = row.control->property("loaded").toLongLong();
      const qint64 shown = static_cast<QDateTimeEdit*>(row.control)->dateTime().toSecsSinceEpoch();
      if (wholeMinutes(shown) != wholeMinutes(loaded)) setSettingNumber(s, spec.field, shown);
      break;
    }
    case Shape::Number:
      setSettingNumber(s, spec.field, clampInt(typedInteger(utf8(static_cast<QLineEdit*>(row.control)->text())), 0, INT32_MAX));
      if (spec.unit == Unit::PixelsPercent) setSettingNumber(s, spec.extra, static_cast<QComboBox*>(row.partner)->currentIndex());
      break;
    case Shape::ValuePair:
      setSettingNumber(s, spec.field, static_cast<LenientSpinBox*>(row.partner)->typedValue());
      break;
    case Shape::Gamma:
      s.imageGamma = static_cast<float>(std::lround(static_cast<GammaSpinBox*>(row.partner)->typedValue() * 100.0)) / 100.0f;
      break;
    case Shape::Colour:
      *textField(s, spec.field) = hexFromColour(colourFromHex(utf8(static_cast<QLineEdit*>(row.partner)->text())));
      break;
    case Shape::ColourList:
      if (box->currentIndex() >= 0) *textField(s, spec.field) = hexFromColour(box->currentData().toInt());
      break;
    case Shape::FontList:
      *textField(s, spec.field) = utf8(box->currentText());
      break;
  }
}

int PreferencesPages::rebuildRequest(int current) const {
  const ConversionSettings& s = settings();
  int size = s.uiSize;
  std::string theme = s.uiTheme;
  for (const SectionWidgets& section : sections_)
    for (const RowWidgets& row : section.rows) {
      auto* box = qobject_cast<QComboBox*>(row.control);
      if (row.row->shape == Shape::Theme && (themes_.empty() || box->currentIndex() >= 0))
        theme = themeKeyAt(themes_, box->currentIndex());
      if (row.row->shape == Shape::Choice && std::get_if<int S::*>(&row.row->field) &&
          *std::get_if<int S::*>(&row.row->field) == &S::uiSize)
        size = box->currentIndex();
    }
  return rebuildRequestFor(s, size, theme, current);
}

RowWidgets* PreferencesPages::find(std::string_view sectionName, std::string_view caption) {
  for (SectionWidgets& section : sections_) {
    if (section.section->name != sectionName) continue;
    for (RowWidgets& row : section.rows)
      if (row.row->caption == caption) return &row;
  }
  return nullptr;
}

// ---- the choosers

void PreferencesPages::chooseColour(RowWidgets& row) {
  const int current = row.control->property("colour").toInt();
  std::optional<int> chosen = choosers_.colour(current, row.control->window());
  if (chosen && *chosen != current) setColourControls(row, *chosen);
}

void PreferencesPages::chooseListColour(RowWidgets& row) {
  auto* box = static_cast<QComboBox*>(row.control);
  const int current = box->currentIndex() >= 0 ? box->currentData().toInt() : 0;
  std::optional<int> chosen = choosers_.colour(current, row.control->window());
  if (!chosen) return;
  int index = box->findData(*chosen);
  if (index < 0) {
    // The list grows at once, and stays grown even when the window is cancelled.
    addColourItem(box, *chosen);
    index = box->count() - 1;
    std::string& list = *textField(settings(), row.row->extra);
    list += (list.empty() ? "" : ",") + hexFromColour(*chosen);
  }
  box->setCurrentIndex(index);
}

void PreferencesPages::chooseFont(SectionWidgets& section, RowWidgets& row) {
  auto* box = static_cast<QComboBox*>(row.control);
  RowWidgets* sizeRow = nullptr;
  RowWidgets* styleRow = nullptr;
  for (RowWidgets& other : section.rows) {
    if (other.row->caption == "Font Size") sizeRow = &other;
    if (other.row->caption == "Font Style") styleRow = &other;
  }
  QFont initial(box->currentText());
  if (sizeRow) initial.setPointSize(std::max(1, static_cast<QLineEdit*>(sizeRow->control)->text().toInt()));
  std::optional<QFont> chosen = choosers_.font(initial, row.control->window());
  if (!chosen) return;
  // A comma would split the stored list: the name is kept without it.
  const QString name = chosen->family().remove(',');
  int index = box->findText(name);
  if (index < 0) {
    box->addItem(name);
    index = box->count() - 1;
    std::string& list = *textField(settings(), row.row->extra);
    list += (list.empty() ? "" : ",") + utf8(name);
  }
  box->setCurrentIndex(index);
  if (sizeRow && chosen->pointSize() > 0) static_cast<QLineEdit*>(sizeRow->control)->setText(QString::number(chosen->pointSize()));
  if (styleRow) static_cast<QComboBox*>(styleRow->control)->setCurrentIndex((chosen->bold() ? 1 : 0) + (chosen->italic() ? 2 : 0));
}

void PreferencesPages::choosePicture(RowWidgets& row) {
  auto* field = static_cast<QLineEdit*>(row.control);
  std::optional<QString> chosen = choosers_.picture(field->text().trimmed(), row.control->window());
  if (chosen) field->setText(*chosen);
}

}  // namespace tarvex
