#include "ui/preferences/row_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHash>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QValidator>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/formats.h"
#include "core/text.h"
#include "i18n/catalogue.h"
#include "ui/interface_images.h"
#include "ui/main_window.h"
#include "ui/messages.h"
#include "ui/preferences/setting_values.h"
#include "ui/preferences/spin_boxes.h"

namespace tarvex {

QString preferencesText(std::string_view key) { return toQString(LookupText("Preferences", key)); }

const std::vector<std::string>& formatKeys(const PageRow& row) {
  auto* member = std::get_if<std::string ConversionSettings::*>(&row.field);
  return member && *member == &ConversionSettings::inputFormat ? formats().inputExtensions : formats().outputExtensions;
}

namespace {

using S = ConversionSettings;

constexpr int kPartnerX = 340;  // unit box, spin box
constexpr int kChooserButtonX = 389;

QString qText(const std::string& value) { return toQString(value); }
std::string utf8(const QString& value) { return value.toStdString(); }

// Lists are filled afresh at every load; clearing a new, empty box still costs
// a model reset, so only a filled one is cleared.
void emptyList(QComboBox* box) {
  if (box->count() > 0) box->clear();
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

std::vector<std::string> listFields(const std::string& list) {
  std::vector<std::string> fields;
  for (const std::string& field : splitText(list, ',')) fields.emplace_back(trimBlanks(field));
  return fields;
}

// A list setting grows by one field: "a,b" + "c" -> "a,b,c".
void appendField(std::string& list, const std::string& field) { list += (list.empty() ? "" : ",") + field; }

// A drop-down list 240 wide: the shapes that differ only in their items.
class ListRow : public RowControl {
 public:
  using RowControl::RowControl;
  void build(RowWidgets& widgets, QWidget* parent, int y, const QString&) override {
    box_ = placeWidget<QComboBox>(parent, kControlX, y, 240, 21);
    widgets.control = box_;
  }

 protected:
  // The list's items at once: one insertion instead of one per item.
  void fill(const QStringList& items) {
    emptyList(box_);
    box_->addItems(items);
  }
  QComboBox* box_ = nullptr;
};

// Catalogue keys; stores the item index (a fixed choice shows its one item
// and stores nothing).
class ChoiceRow final : public ListRow {
 public:
  using ListRow::ListRow;
  void load(S& s) override {
    QStringList items;
    for (const SettingChoice& item : row_.items) items << preferencesText(item.captionKey);
    fill(items);
    const std::int64_t index = row_.shape == Shape::Choice ? settingNumber(s, row_.field) : 0;
    box_->setCurrentIndex(index >= 0 && index < box_->count() ? static_cast<int>(index) : 0);
  }
  void store(S& s) const override {
    if (row_.shape == Shape::Choice && box_->currentIndex() >= 0) setSettingNumber(s, row_.field, box_->currentIndex());
  }
};

// The one language, whatever the setting holds.
class LanguageRow final : public ListRow {
 public:
  using ListRow::ListRow;
  void load(S&) override {
    emptyList(box_);
    box_->addItem("English");  // the one language; not a catalogue text
    box_->setCurrentIndex(0);
  }
  void store(S& s) const override { *textField(s, row_.field) = "en"; }
};

// The icon themes by name; stores the theme key ("None" alone stores "").
class ThemeRow final : public ListRow {
 public:
  using ListRow::ListRow;
  void load(S& s) override {
    const std::vector<ThemeInfo>& themes = context_.themes;
    QStringList items;
    if (themes.empty()) items << preferencesText("None");
    for (const ThemeInfo& theme : themes) items << qText(theme.name.empty() ? theme.key : theme.name);
    fill(items);
    box_->setCurrentIndex(themes.empty() ? 0 : themeListIndex(themes, s.uiTheme));
  }
  void store(S& s) const override {
    if (context_.themes.empty() || box_->currentIndex() >= 0)
      *textField(s, row_.field) = themeKeyAt(context_.themes, box_->currentIndex());
  }
};

// The Input or Output page's format selector: item data is the key's index.
class FormatRow final : public ListRow {
 public:
  using ListRow::ListRow;
  void load(S& s) override {
    if (&formatKeys(row_) == &formats().outputExtensions) {
      fillOutputFormatBox(*box_, false);  // as the main window fills its own
      return;
    }
    emptyList(box_);
    const std::vector<std::string>& keys = formatKeys(row_);
    const QIcon icon = menuIcon("New");
    const std::string& current = *textField(s, row_.field);
    int selected = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i].empty()) continue;
      if (keys[i] == current) selected = box_->count();
      box_->addItem(icon, qText(toUpperAscii(keys[i])), static_cast<int>(i));
    }
    box_->setCurrentIndex(box_->count() ? selected : -1);
  }
  void store(S& s) const override {
    const std::vector<std::string>& keys = formatKeys(row_);
    const int data = box_->currentData().isValid() ? box_->currentData().toInt() : -1;
    if (data >= 0 && static_cast<size_t>(data) < keys.size()) *textField(s, row_.field) = keys[static_cast<size_t>(data)];
  }
};

// "Auto" (0) and the bit depths of the row's format.
class BitDepthRow final : public ListRow {
 public:
  using ListRow::ListRow;
  void load(S& s) override {
    QStringList items = {preferencesText("Auto")};
    if (const OutputFormat* format = findOutputFormat(row_.formatKey))
      for (const int depth : format->bitDepths) items << QString::number(depth);
    fill(items);
    const std::int64_t value = settingNumber(s, row_.field);
    const int index = value == 0 ? 0 : box_->findText(QString::number(value));
    box_->setCurrentIndex(std::max(index, 0));
  }
  void store(S& s) const override {
    setSettingNumber(s, row_.field, box_->currentIndex() <= 0 ? 0 : box_->currentText().toInt());
  }
};

class CheckRow final : public RowControl {
 public:
  using RowControl::RowControl;
  void build(RowWidgets& widgets, QWidget* parent, int y, const QString&) override {
    check_ = placeWidget<QCheckBox>(parent, kControlX, y, 240, 20);
    widgets.control = check_;
  }
  void load(S& s) override { check_->setChecked(settingNumber(s, row_.field) != 0); }
  void store(S& s) const override { setSettingNumber(s, row_.field, check_->isChecked() ? 1 : 0); }

 private:
  QCheckBox* check_ = nullptr;
};

// A one-line text, stored cleaned of line breaks, tabs and outer spaces.
class TextRow : public RowControl {
 public:
  using RowControl::RowControl;
  void build(RowWidgets& widgets, QWidget* parent, int y, const QString&) override {
    field_ = placeWidget<QLineEdit>(parent, kControlX, y, 240, 20);
    widgets.control = field_;
  }
  void load(S& s) override { field_->setText(qText(*textField(s, row_.field))); }
  void store(S& s) const override { *textField(s, row_.field) = cleanStoredText(utf8(field_->text())); }

 protected:
  QLineEdit* field_ = nullptr;
};

// The watermark picture: a path field and an open-file chooser.
class PictureRow final : public TextRow {
 public:
  using TextRow::TextRow;
  void build(RowWidgets& widgets, QWidget* parent, int y, const QString& name) override;
  void connect(SectionWidgets&) override {
    QObject::connect(button_, &QToolButton::clicked, button_, [this] { choose(); });
  }

 private:
  void choose() {
    std::optional<QString> chosen = context_.choosers.picture(field_->text().trimmed(), field_->window());
    if (chosen) field_->setText(*chosen);
  }
  QToolButton* button_ = nullptr;
};

// The "..." button at the end of a chooser row.
QToolButton* chooserButton(QWidget* parent, int y, const QString& name) {
  auto* button = placeWidget<QToolButton>(parent, kChooserButtonX, y, 22, 22);
  button->setText("...");
  button->setToolTip(name + "...");
  button->setAccessibleName(name + "...");
  return button;
}

void PictureRow::build(RowWidgets& widgets, QWidget* parent, int y, const QString& name) {
  widgets.control = field_ = placeWidget<QLineEdit>(parent, kControlX, y, 214, 20);
  widgets.partner = button_ = chooserButton(parent, y, name);
}

// Date values are the local wall clock read as UTC, so they show in UTC unchanged.
QDateTime dateTimeOf(DateValue value) { return QDateTime::fromSecsSinceEpoch(value, Qt::UTC); }

std::int64_t wholeMinutes(std::int64_t seconds) { return seconds >= 0 ? seconds / 60 : -((59 - seconds) / 60); }

class DateTimeRow final : public RowControl {
 public:
  using RowControl::RowControl;
  void build(RowWidgets& widgets, QWidget* parent, int y, const QString&) override {
    edit_ = placeWidget<QDateTimeEdit>(parent, kControlX, y, 240, 20);
    edit_->setTimeSpec(Qt::UTC);
    edit_->setDisplayFormat("yyyy/MM/dd HH:mm");
    widgets.control = edit_;
  }
  void load(S& s) override {
    loaded_ = settingNumber(s, row_.field);
    edit_->setDateTime(dateTimeOf(loaded_));
  }
  void store(S& s) const override {
    // The field shows minutes only: an untouched field keeps its seconds.
    const qint64 shown = edit_->dateTime().toSecsSinceEpoch();
    if (wholeMinutes(shown) != wholeMinutes(loaded_)) setSettingNumber(s, row_.field, shown);
  }

 private:
  QDateTimeEdit* edit_ = nullptr;
  std::int64_t loaded_ = 0;
};

// Digits and a unit box; the width and height of resizing store the unit too.
class NumberRow final : public RowControl {
 public:
  using RowControl::RowControl;
  void build(RowWidgets& widgets, QWidget* parent, int y, const QString&) override {
    field_ = placeWidget<QLineEdit>(parent, kControlX, y, 160, 20);
    field_->setValidator(new DigitsValidator(field_));
    unit_ = placeWidget<QComboBox>(parent, kPartnerX, y, 70, 21);
    widgets.control = field_;
    widgets.partner = unit_;
  }
  void load(S& s) override {
    field_->setText(QString::number(settingNumber(s, row_.field)));
    emptyList(unit_);
    static constexpr std::string_view kUnitKeys[] = {"", "Pixels", "Bytes", "Points", "Pixels"};
    unit_->addItem(preferencesText(kUnitKeys[static_cast<int>(row_.unit)]));
    if (percent()) unit_->addItem(preferencesText("Percent"));
    const std::int64_t index = percent() ? settingNumber(s, row_.extra) : 0;
    unit_->setCurrentIndex(index >= 0 && index < unit_->count() ? static_cast<int>(index) : 0);
  }
  void store(S& s) const override {
    setSettingNumber(s, row_.field, clampToInt(typedInteger(utf8(field_->text())), 0, INT32_MAX));
    if (percent()) setSettingNumber(s, row_.extra, unit_->currentIndex());
  }

 private:
  bool percent() const { return row_.unit == Unit::PixelsPercent; }
  QLineEdit* field_ = nullptr;
  QComboBox* unit_ = nullptr;
};

// Each of a slider and its spin box follows the other, without echoing back.
template <class Spin, class ToSpin, class ToSlider>
void linkPair(QSlider* slider, Spin* spin, ToSpin toSpin, ToSlider toSlider) {
  using SpinValue = decltype(spin->value());
  QObject::connect(slider, &QSlider::valueChanged, spin, [spin, toSpin](int value) {
    QSignalBlocker block(spin);
    spin->setValue(toSpin(value));
  });
  QObject::connect(spin, &Spin::valueChanged, slider, [slider, toSlider](SpinValue value) {
    QSignalBlocker block(slider);
    slider->setValue(toSlider(value));
  });
}

// A slider 170 wide and a spin box at the partner's place.
template <class Spin>
class SliderPairRow : public RowControl {
 public:
  using RowControl::RowControl;

 protected:
  void buildPair(RowWidgets& widgets, QWidget* parent, int y, int sliderLow, int sliderHigh) {
    slider_ = placeWidget<QSlider>(parent, kControlX, y, 170, 20);
    slider_->setOrientation(Qt::Horizontal);
    slider_->setRange(sliderLow, sliderHigh);
    spin_ = placeWidget<Spin>(parent, kPartnerX, y, 70, 20);
    widgets.control = slider_;
    widgets.partner = spin_;
  }
  QSlider* slider_ = nullptr;
  Spin* spin_ = nullptr;
};

// A slider over [low + offset, high + offset] and a spin box over [low, high].
class ValuePairRow final : public SliderPairRow<LenientSpinBox> {
 public:
  using SliderPairRow::SliderPairRow;
  void build(RowWidgets& widgets, QWidget* parent, int y, const QString&) override {
    buildPair(widgets, parent, y, row_.low + row_.offset, row_.high + row_.offset);
    spin_->setRange(row_.low, row_.high);
  }
  void connect(SectionWidgets&) override {
    const int offset = row_.offset;
    linkPair(slider_, spin_, [offset](int value) { return value - offset; },
             [offset](int value) { return value + offset; });
  }
  void load(S& s) override {
    const QSignalBlocker block(spin_);
    const int value = clampToInt(settingNumber(s, row_.field), row_.low, row_.high);
    spin_->setValue(value);
    slider_->setValue(value + row_.offset);
  }
  void store(S& s) const override { setSettingNumber(s, row_.field, spin_->typedValue()); }
};

// A slider over gamma x 100 and a box showing the gamma itself, both over
// the row's range in hundredths.
class GammaRow final : public SliderPairRow<GammaSpinBox> {
 public:
  using SliderPairRow::SliderPairRow;
  void build(RowWidgets& widgets, QWidget* parent, int y, const QString&) override {
    buildPair(widgets, parent, y, row_.low, row_.high);
    spin_->setHundredthsRange(row_.low, row_.high);
  }
  void connect(SectionWidgets&) override {
    linkPair(slider_, spin_, [](int value) { return value / 100.0; },
             [](double value) { return static_cast<int>(std::lround(value * 100.0)); });
  }
  void load(S& s) override {
    const QSignalBlocker block(spin_);
    const int value = clampToInt(std::lround(s.imageGamma * 100.0), row_.low, row_.high);
    spin_->setValue(value / 100.0);
    slider_->setValue(value);
  }
  void store(S& s) const override {
    s.imageGamma = static_cast<float>(std::lround(spin_->typedValue() * 100.0)) / 100.0f;
  }
};

// A swatch button that opens the colour chooser and a read-only RRGGBB field.
class ColourRow final : public RowControl {
 public:
  using RowControl::RowControl;
  void build(RowWidgets& widgets, QWidget* parent, int y, const QString& name) override {
    button_ = placeWidget<QToolButton>(parent, kControlX, y, 44, 22);
    button_->setIconSize(QSize(34, 12));
    button_->setToolTip(name);
    field_ = placeWidget<QLineEdit>(parent, 220, y, 190, 20);
    field_->setReadOnly(true);
    widgets.control = button_;
    widgets.partner = field_;
  }
  void connect(SectionWidgets&) override {
    QObject::connect(button_, &QToolButton::clicked, button_, [this] { choose(); });
  }
  void load(S& s) override { show(colourFromHex(*textField(s, row_.field))); }
  void store(S& s) const override { *textField(s, row_.field) = hexFromColour(colourFromHex(utf8(field_->text()))); }

 private:
  void show(int colour) {
    colour_ = colour;
    button_->setIcon(swatchIcon(colour, QSize(34, 12)));
    field_->setText(qText(hexFromColour(colour)));
  }
  void choose() {
    std::optional<int> chosen = context_.choosers.colour(colour_, button_->window());
    if (chosen && *chosen != colour_) show(*chosen);
  }
  QToolButton* button_ = nullptr;
  QLineEdit* field_ = nullptr;
  int colour_ = 0;
};

// A drop-down list 214 wide over a list setting, and a chooser button that
// can add to the list.
class ChooserListRow : public RowControl {
 public:
  using RowControl::RowControl;
  void build(RowWidgets& widgets, QWidget* parent, int y, const QString& name) override {
    widgets.control = box_ = placeWidget<QComboBox>(parent, kControlX, y, 214, 21);
    widgets.partner = button_ = chooserButton(parent, y, name);
  }

 protected:
  // The list setting the row's items come from.
  std::string& list(S& s) const { return *textField(s, row_.extra); }
  QComboBox* box_ = nullptr;
  QToolButton* button_ = nullptr;
};

// Colours with their swatches and names; item data is the colour.
class ColourListRow final : public ChooserListRow {
 public:
  using ChooserListRow::ChooserListRow;
  void connect(SectionWidgets&) override {
    QObject::connect(button_, &QToolButton::clicked, button_, [this] { choose(); });
  }
  void load(S& s) override {
    emptyList(box_);
    for (const std::string& field : listFields(list(s))) addItem(colourFromHex(field));
    const int index = box_->findData(colourFromHex(*textField(s, row_.field)));
    box_->setCurrentIndex(index >= 0 ? index : 0);
  }
  void store(S& s) const override {
    if (box_->currentIndex() >= 0) *textField(s, row_.field) = hexFromColour(box_->currentData().toInt());
  }

 private:
  void addItem(int colour) { box_->addItem(swatchIcon(colour, QSize(16, 16)), qText(colourItemText(colour)), colour); }
  void choose() {
    const int current = box_->currentIndex() >= 0 ? box_->currentData().toInt() : 0;
    std::optional<int> chosen = context_.choosers.colour(current, box_->window());
    if (!chosen) return;
    int index = box_->findData(*chosen);
    if (index < 0) {
      // A new colour joins the list at once (in the window's copy: OK keeps it).
      addItem(*chosen);
      index = box_->count() - 1;
      appendField(list(context_.edited), hexFromColour(*chosen));
    }
    box_->setCurrentIndex(index);
  }
};

// Font names; the chooser also sets the section's "Font Size" and "Font Style".
class FontListRow final : public ChooserListRow {
 public:
  using ChooserListRow::ChooserListRow;
  void connect(SectionWidgets& section) override;
  void load(S& s) override {
    std::string& fonts = list(s);
    const std::string& font = *textField(s, row_.field);
    if (fonts.empty()) fonts = font;
    QStringList items;
    for (const std::string& field : listFields(fonts)) items << qText(field);
    emptyList(box_);
    box_->addItems(items);
    const int index = box_->findText(qText(font));
    box_->setCurrentIndex(index >= 0 ? index : 0);
  }
  void store(S& s) const override { *textField(s, row_.field) = utf8(box_->currentText()); }

 private:
  void choose();
  QLineEdit* size_ = nullptr;
  QComboBox* style_ = nullptr;
};

void FontListRow::connect(SectionWidgets& section) {
  for (RowWidgets& other : section.rows) {
    if (other.row->caption == "Font Size") size_ = qobject_cast<QLineEdit*>(other.control);
    if (other.row->caption == "Font Style") style_ = qobject_cast<QComboBox*>(other.control);
  }
  QObject::connect(button_, &QToolButton::clicked, button_, [this] { choose(); });
}

void FontListRow::choose() {
  QFont initial(box_->currentText());
  if (size_) initial.setPointSize(std::max(1, size_->text().toInt()));
  std::optional<QFont> chosen = context_.choosers.font(initial, box_->window());
  if (!chosen) return;
  // A comma would split the stored list: the name is kept without it.
  const QString name = chosen->family().remove(',');
  int index = box_->findText(name);
  if (index < 0) {
    box_->addItem(name);
    index = box_->count() - 1;
    appendField(list(context_.edited), utf8(name));
  }
  box_->setCurrentIndex(index);
  if (size_ && chosen->pointSize() > 0) size_->setText(QString::number(chosen->pointSize()));
  if (style_) style_->setCurrentIndex((chosen->bold() ? 1 : 0) + (chosen->italic() ? 2 : 0));
}

}  // namespace

std::unique_ptr<RowControl> makeRowControl(const PageRow& row, RowContext& context) {
  switch (row.shape) {
    case Shape::Choice:
    case Shape::FixedChoice: return std::make_unique<ChoiceRow>(row, context);
    case Shape::Language: return std::make_unique<LanguageRow>(row, context);
    case Shape::Theme: return std::make_unique<ThemeRow>(row, context);
    case Shape::Format: return std::make_unique<FormatRow>(row, context);
    case Shape::BitDepth: return std::make_unique<BitDepthRow>(row, context);
    case Shape::Check: return std::make_unique<CheckRow>(row, context);
    case Shape::Text: return std::make_unique<TextRow>(row, context);
    case Shape::PicturePath: return std::make_unique<PictureRow>(row, context);
    case Shape::DateTime: return std::make_unique<DateTimeRow>(row, context);
    case Shape::Number: return std::make_unique<NumberRow>(row, context);
    case Shape::ValuePair: return std::make_unique<ValuePairRow>(row, context);
    case Shape::Gamma: return std::make_unique<GammaRow>(row, context);
    case Shape::Colour: return std::make_unique<ColourRow>(row, context);
    case Shape::ColourList: return std::make_unique<ColourListRow>(row, context);
    case Shape::FontList: return std::make_unique<FontListRow>(row, context);
  }
  return nullptr;
}

}  // namespace tarvex
