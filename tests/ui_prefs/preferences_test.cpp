// The Preferences window, offscreen: typed values, enabling and visibility
// rules, storing, Defaults / OK / Cancel / Escape, the start page, the round
// trip through config.ini, and a picture of every page.
#include "ui/preferences/preferences_dialog.h"  // first: see page_controls.h

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <type_traits>

#include "cli/keywords.h"
#include "cli/options.h"
#include "core/formats.h"
#include "core/text.h"
#include "i18n/catalogue.h"
#include "persist/preferences.h"
#include "support/program.h"
#include "ui/interface_images.h"
#include "ui/messages.h"
#include "ui/preferences/preferences_window.h"
#include "ui/preferences/setting_values.h"
#include "persist/session.h"

namespace tarvex {

namespace {

// What the fake choosers answer; each test sets what it needs.
struct Answers {
  std::optional<int> colour;
  std::optional<QFont> font;
  std::optional<QString> picture;
  bool resetToDefaults = false;
  int colourAsked = -1;
};

Answers& answers() {
  static Answers record;
  return record;
}

PreferencesChoosers fakeChoosers() {
  PreferencesChoosers choosers;
  choosers.colour = [](int initial, QWidget*) {
    answers().colourAsked = initial;
    return answers().colour;
  };
  choosers.font = [](const QFont&, QWidget*) { return answers().font; };
  choosers.picture = [](const QString&, QWidget*) { return answers().picture; };
  choosers.askResetToDefaults = [](QWidget*) { return answers().resetToDefaults; };
  return choosers;
}

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int pageOf(std::string_view section) {
  for (const PageSection& entry : preferencesSections())
    if (entry.name == section) return entry.page;
  return -1;
}

const PageRow& tableRow(std::string_view section, std::string_view caption) {
  for (const PageSection& entry : preferencesSections())
    for (const PageRow& row : entry.rows)
      if (entry.name == section && row.caption == caption) return row;
  qFatal("no row %s / %s", std::string(section).c_str(), std::string(caption).c_str());
}

QString catalogue(std::string_view key) { return toQString(LookupText("Preferences", key)); }

// Any setting as text, so that two records can be compared row by row.
std::string settingText(const ConversionSettings& s, const SettingField& field) {
  return std::visit(
      [&](auto member) -> std::string {
        if (!member) return "(none)";
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(s.*member)>, std::string>)
          return s.*member;
        else
          return std::to_string(s.*member);
      },
      field);
}

// Gives the setting of `row` a value unlike its default that the row can show
// as it is: the last item, the other check state, a listed bit depth, ...
void setUnusualValue(ConversionSettings& s, const PageRow& row) {
  switch (row.shape) {
    case Shape::Choice: setSettingNumber(s, row.field, static_cast<std::int64_t>(row.items.size()) - 1); break;
    case Shape::Check: setSettingNumber(s, row.field, settingNumber(s, row.field) == 0 ? 1 : 0); break;
    case Shape::Number:
      setSettingNumber(s, row.field, 4321);
      if (row.unit == Unit::PixelsPercent) setSettingNumber(s, row.extra, 1);
      break;
    case Shape::ValuePair: setSettingNumber(s, row.field, row.high - 1); break;
    case Shape::Gamma: s.imageGamma = 2.34f; break;
    case Shape::Colour: *textField(s, row.field) = "12AB34"; break;
    case Shape::ColourList:
      *textField(s, row.extra) = "000000, 12AB34,FF0000";  // stored as written, spaces and all
      *textField(s, row.field) = "12AB34";
      break;
    case Shape::FontList:
      *textField(s, row.extra) = "Arial, Tahoma";
      *textField(s, row.field) = "Tahoma";
      break;
    case Shape::Text:
    case Shape::PicturePath: *textField(s, row.field) = "some %filename% text"; break;
    case Shape::DateTime: setSettingNumber(s, row.field, 1700000000 + 17); break;
    case Shape::BitDepth: {
      const OutputFormat* format = findOutputFormat(row.formatKey);
      if (format && !format->bitDepths.empty()) setSettingNumber(s, row.field, format->bitDepths.back());
      break;
    }
    case Shape::Theme: *textField(s, row.field) = "alpha"; break;
    case Shape::Language: *textField(s, row.field) = "en"; break;
    case Shape::Format:
    case Shape::FixedChoice: break;  // one offered format; nothing stored
  }
}

}  // namespace

class PreferencesTest : public QObject {
  Q_OBJECT

  QTemporaryDir folder_;
  std::string configPath_;
  std::vector<ThemeInfo> themes_;
  std::unique_ptr<PreferencesDialog> dialog_;

  PreferencesDialog& open(int startPage = 0) {
    dialog_ = std::make_unique<PreferencesDialog>(nullptr, themes_, startPage, fakeChoosers());
    dialog_->show();
    return *dialog_;
  }

  RowWidgets& row(std::string_view section, std::string_view caption) {
    RowWidgets* found = dialog_->pages().find(section, caption);
    if (!found) qFatal("no row %s / %s", std::string(section).c_str(), std::string(caption).c_str());
    return *found;
  }

  template <class W>
  W* control(std::string_view section, std::string_view caption) {
    return qobject_cast<W*>(row(section, caption).control);
  }

  // Types into a control as a user does, then moves the focus on so that the
  // field's editing ends.
  void typeInto(std::string_view section, QWidget* widget, const QString& text) {
    dialog_->showPage(pageOf(section));
    QApplication::setActiveWindow(dialog_.get());
    widget->setFocus();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) spin->selectAll();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->selectAll();
    QTest::keyClicks(widget, text);
    dialog_->selector()->setFocus();
  }

  void press(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

 private slots:
  void initTestCase() {
    QVERIFY(folder_.isValid());
    configPath_ = QDir(folder_.path()).filePath("config.ini").toStdString();
    programPaths().preferencesPath = configPath_;
    LoadCatalogue();
    buildOutputFormats();
    buildInputFormats();
    loadInterfaceImages();
  }

  void init() {
    applyDefaults(false);
    appState() = AppState();
    answers() = Answers();
    themes_ = {{"alpha", "Alpha"}, {"handdrawn", "Hand-drawn"}};
    QFile::remove(QString::fromStdString(configPath_));
  }

  void cleanup() { dialog_.reset(); }

  void typedValuesAreClamped_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("slider");
    QTest::addColumn<double>("stored");
    QTest::newRow("quality 150") << "jpg" << "Image Quality" << "150" << "100" << 100 << 100.0;
    QTest::newRow("quality 0") << "jpg" << "Image Quality" << "0" << "1" << 1 << 1.0;
    QTest::newRow("brightness -250") << "Adjustment" << "Image Brightness" << "-250" << "-100" << 0 << -100.0;
    QTest::newRow("contrast bare sign") << "Adjustment" << "Image Contrast" << "-" << "0" << 100 << 0.0;
    QTest::newRow("gamma 2.5") << "Adjustment" << "Image Gamma" << "2.5" << "2.50" << 250 << 2.5;
    QTest::newRow("gamma 0") << "Adjustment" << "Image Gamma" << "0" << "0.01" << 1 << 0.01;
    QTest::newRow("gamma 12") << "Adjustment" << "Image Gamma" << "12" << "9.99" << 999 << 9.99;
    QTest::newRow("folders 80") << "Advanced" << "Out Folders Number" << "80" << "50" << 50 << 50.0;
    QTest::newRow("folders letters") << "Advanced" << "Out Folders Number" << "ab" << "1" << 1 << 1.0;
    QTest::newRow("opacity 300") << "solid" << "Opacity" << "300" << "255" << 255 << 255.0;
  }

  void typedValuesAreClamped() {
    QFETCH(QString, section);
    QFETCH(QString, caption);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, slider);
    QFETCH(double, stored);
    open();
    RowWidgets& pair = row(section.toStdString(), caption.toStdString());
    auto* spin = qobject_cast<QAbstractSpinBox*>(pair.partner);
    typeInto(section.toStdString(), spin, typed);
    QCOMPARE(spin->text(), shown);
    QCOMPARE(qobject_cast<QSlider*>(pair.control)->value(), slider);
    press(dialog_->okButton());
    const float value = pair.row->shape == Shape::Gamma ? settings().imageGamma
                                                        : static_cast<float>(settingNumber(settings(), pair.row->field));
    QCOMPARE(value, static_cast<float>(stored));
  }

  void slidersMoveTheirBoxes() {
    open();
    control<QSlider>("Adjustment", "Image Brightness")->setValue(0);
    QCOMPARE(qobject_cast<QAbstractSpinBox*>(row("Adjustment", "Image Brightness").partner)->text(), "-100");
    control<QSlider>("Adjustment", "Image Gamma")->setValue(137);
    QCOMPARE(qobject_cast<QAbstractSpinBox*>(row("Adjustment", "Image Gamma").partner)->text(), "1.37");
  }

  // A rule names the setting it looks at: a check or a choice row of its own section.
  void everyRuleLooksAtARowOfItsSection() {
    for (const PageSection& section : preferencesSections())
      for (const PageRow& target : section.rows) {
        if (target.rule.kind != RowRule::EnableWhen && target.rule.kind != RowRule::ShowWhen) continue;
        const auto source = std::find_if(section.rows.begin(), section.rows.end(),
                                         [&](const PageRow& r) { return target.rule.looksAt(r.field); });
        QVERIFY2(source != section.rows.end(), std::string(target.caption).c_str());
        QVERIFY(source->shape == Shape::Check || source->shape == Shape::Choice);
      }
  }

  // Each row: a source control set to a value, and what that makes of a target row.
  void rulesEnableAndShow_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("targetSection");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("visible");
    // clang-format off
    QTest::newRow("raw Auto: header off")      << "raw" << "Load As" << 0 << "raw" << "Header Size"  << false << true;
    QTest::newRow("raw Auto: tone off")        << "raw" << "Load As" << 0 << "raw" << "Tone Mapping" << false << true;
    QTest::newRow("raw RGB8: width on")        << "raw" << "Load As" << 1 << "raw" << "Image Width"  << true  << true;
    QTest::newRow("raw RGB16: tone off")       << "raw" << "Load As" << 2 << "raw" << "Tone Mapping" << false << true;
    QTest::newRow("raw RGB24: height off")     << "raw" << "Load As" << 3 << "raw" << "Image Height" << false << true;
    QTest::newRow("raw RGB24: tone off")       << "raw" << "Load As" << 3 << "raw" << "Tone Mapping" << false << true;
    QTest::newRow("raw RGB48HS: header off")   << "raw" << "Load As" << 4 << "raw" << "Header Size"  << false << true;
    QTest::newRow("raw RGB48: tone on")        << "raw" << "Load As" << 5 << "raw" << "Tone Mapping" << true  << true;
    QTest::newRow("rotation off: colour")      << "Transform" << "Image Rotation" << 0 << "Transform" << "Background Color" << false << true;
    QTest::newRow("rotation on: angle")        << "Transform" << "Image Rotation" << 1 << "Transform" << "Rotation Angle" << true << true;
    QTest::newRow("resize off: width")         << "Transform" << "Image Resize" << 0 << "Transform" << "Image Width" << false << true;
    QTest::newRow("resize off: algorithm")     << "Transform" << "Image Resize" << 0 << "Transform" << "Resize Algorithm" << false << true;
    QTest::newRow("resize off: flips stay")    << "Transform" << "Image Resize" << 0 << "Transform" << "Image Flip Horizontal" << true << true;
    QTest::newRow("resize on: proportions")    << "Transform" << "Image Resize" << 1 << "Transform" << "Keep Aspect Ratio" << true << true;
    QTest::newRow("threshold off: level")      << "Adjustment" << "Image Threshold" << 0 << "Adjustment" << "Threshold Level" << false << true;
    QTest::newRow("threshold on: level")       << "Adjustment" << "Image Threshold" << 1 << "Adjustment" << "Threshold Level" << true << true;
    QTest::newRow("frame none: hidden")        << "Frame" << "Frame Type" << 0 << "solid" << "Left" << true << false;
    QTest::newRow("frame solid: shown")        << "Frame" << "Frame Type" << 1 << "solid" << "Left" << true << true;
    QTest::newRow("watermark none: no text")   << "Watermark" << "Watermark Type" << 0 << "text" << "Text" << true << false;
    QTest::newRow("watermark none: no image")  << "Watermark" << "Watermark Type" << 0 << "image" << "Image" << true << false;
    QTest::newRow("watermark text: text")      << "Watermark" << "Watermark Type" << 1 << "text" << "Font" << true << true;
    QTest::newRow("watermark text: no image")  << "Watermark" << "Watermark Type" << 1 << "image" << "Image" << true << false;
    QTest::newRow("watermark image: no text")  << "Watermark" << "Watermark Type" << 2 << "text" << "Font Color" << true << false;
    QTest::newRow("watermark image: image")    << "Watermark" << "Watermark Type" << 2 << "image" << "Opacity" << true << true;
    QTest::newRow("text size fixed: no scale") << "text" << "Size" << 0 << "text" << "Scale" << true << false;
    QTest::newRow("image size fixed: no scale")<< "image" << "Size" << 0 << "image" << "Scale" << true << false;
    QTest::newRow("timestamp original: off")   << "Advanced" << "File Timestamp" << 1 << "Advanced" << "Custom Timestamp" << false << true;
    QTest::newRow("timestamp custom: on")      << "Advanced" << "File Timestamp" << 2 << "Advanced" << "Custom Timestamp" << true << true;
    QTest::newRow("keep subfolders hidden")    << "Advanced" << "File Timestamp" << 0 << "Advanced" << "Keep Subfolders" << true << false;
    // clang-format on
  }

  void rulesEnableAndShow() {
    QFETCH(QString, section);
    QFETCH(QString, source);
    QFETCH(int, value);
    QFETCH(QString, targetSection);
    QFETCH(QString, target);
    QFETCH(bool, enabled);
    QFETCH(bool, visible);
    // Both ways in: the value as loaded, and the value chosen in the open window.
    for (bool atLoad : {true, false}) {
      applyDefaults(false);
      const PageRow& sourceSpec = tableRow(section.toStdString(), source.toStdString());
      setSettingNumber(settings(), sourceSpec.field, atLoad ? value : value == 0 ? 1 : 0);
      open();
      if (!atLoad) {
        RowWidgets& sourceRow = row(section.toStdString(), source.toStdString());
        if (auto* check = qobject_cast<QCheckBox*>(sourceRow.control)) check->setChecked(value != 0);
        if (auto* box = qobject_cast<QComboBox*>(sourceRow.control)) box->setCurrentIndex(value);
      }
      RowWidgets& targetRow = row(targetSection.toStdString(), target.toStdString());
      // Sub-pages of formats not offered stay hidden; their rows follow the rules all the same.
      QWidget* page = targetSection == "raw" ? targetRow.control->parentWidget() : dialog_->page(pageOf(targetSection.toStdString()));
      QCOMPARE(targetRow.control->isEnabled(), enabled);
      QCOMPARE(targetRow.caption->isEnabled(), enabled);
      QCOMPARE(targetRow.control->isVisibleTo(page), visible);
      QCOMPARE(targetRow.caption->isVisibleTo(page), visible);
    }
  }

  void customDateKeepsItsValue() {
    settings().fileTimestamp = 2;
    settings().customTimestamp = 1700000000 + 17;  // seconds the field does not show
    open();
    auto* edit = control<QDateTimeEdit>("Advanced", "Custom Timestamp");
    QCOMPARE(edit->text(), QString("2023/11/14 22:13"));
    control<QComboBox>("Advanced", "File Timestamp")->setCurrentIndex(1);
    QVERIFY(!edit->isEnabled());
    control<QComboBox>("Advanced", "File Timestamp")->setCurrentIndex(2);
    QVERIFY(edit->isEnabled());
    QCOMPARE(edit->text(), QString("2023/11/14 22:13"));
    press(dialog_->okButton());
    QCOMPARE(settings().customTimestamp, DateValue{1700000000 + 17});
    settings().customTimestamp = 0;
    open();
    control<QDateTimeEdit>("Advanced", "Custom Timestamp")->setDateTime(QDateTime(QDate(2024, 2, 29), QTime(8, 30), Qt::UTC));
    press(dialog_->okButton());
    QCOMPARE(settings().customTimestamp, DateValue{1709195400});
  }

  void bitDepths_data() {
    QTest::addColumn<int>("setting");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("stored");
    QTest::newRow("0 is Auto, Auto stores 0") << 0 << "Auto" << 0 << 0;
    QTest::newRow("24 shows 24, 8 stores 8") << 24 << "24" << 3 << 8;
    QTest::newRow("a depth not listed shows Auto") << 7 << "Auto" << -1 << 0;
    QTest::newRow("32 chosen from Auto") << 0 << "Auto" << 6 << 32;
  }

  void bitDepths() {
    QFETCH(int, setting);
    QFETCH(QString, shown);
    QFETCH(int, chosen);
    QFETCH(int, stored);
    settings().bmpBpp = setting;
    open();
    auto* box = control<QComboBox>("bmp", "Bits Per Pixel");
    QCOMPARE(box->count(), 7);  // Auto and 1, 4, 8, 16, 24, 32
    QCOMPARE(box->currentText(), shown);
    if (chosen >= 0) box->setCurrentIndex(chosen);
    press(dialog_->okButton());
    QCOMPARE(settings().bmpBpp, stored);
  }

  void outputPageShowsJpegAtOnce() {
    open(kOutputPage);
    QCOMPARE(dialog_->headerText(), catalogue("Output"));
    auto* selector = control<QComboBox>("Output", "Output Format");
    QCOMPARE(selector->count(), 1);
    QCOMPARE(selector->currentText(), QString("JPG"));
    QVERIFY(!selector->itemIcon(0).isNull());
    QWidget* page = dialog_->page(kOutputPage);
    QVERIFY(control<QComboBox>("jpg", "Chroma Subsampling")->isVisibleTo(page));
    QVERIFY(!control<QComboBox>("png", "Compression")->isVisibleTo(page));
    QVERIFY(!control<QComboBox>("raw", "Load As")->isVisibleTo(dialog_->page(2)));
  }

  void derivedColourCorrection_data() {
    QTest::addColumn<int>("brightness");
    QTest::addColumn<int>("contrast");
    QTest::addColumn<QString>("gamma");
    QTest::addColumn<bool>("invert");
    QTest::addColumn<int>("expected");
    QTest::newRow("all neutral") << 0 << 0 << "1.00" << false << 0;
    QTest::newRow("gamma 1.01 alone") << 0 << 0 << "1.01" << false << 1;
    QTest::newRow("brightness") << 5 << 0 << "1.00" << false << 1;
    QTest::newRow("contrast") << 0 << -3 << "1.00" << false << 1;
    QTest::newRow("invert") << 0 << 0 << "1.00" << true << 1;
  }

  void derivedColourCorrection() {
    QFETCH(int, brightness);
    QFETCH(int, contrast);
    QFETCH(QString, gamma);
    QFETCH(bool, invert);
    QFETCH(int, expected);
    settings().doImageColorCorrection = expected ? 0 : 1;  // the opposite, so storing must decide
    settings().imageBrightness = 40;
    open();
    control<QSlider>("Adjustment", "Image Brightness")->setValue(brightness + 100);
    control<QSlider>("Adjustment", "Image Contrast")->setValue(contrast + 100);
    typeInto("Adjustment", row("Adjustment", "Image Gamma").partner, gamma);
    control<QCheckBox>("Adjustment", "Image Invert")->setChecked(invert);
    press(dialog_->okButton());
    QCOMPARE(int{settings().doImageColorCorrection}, expected);
  }

  void rebuildRequest_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("theme");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("after");
    QTest::newRow("nothing changed") << 0 << 1 << 2 << 0;
    QTest::newRow("nothing changed keeps a request") << 2 << 1 << 2 << 2;
    QTest::newRow("size") << 0 << 1 << 0 << 2;
    QTest::newRow("theme") << 0 << 0 << 2 << 1;
    QTest::newRow("both: the theme wins") << 0 << 0 << 1 << 1;
  }

  void rebuildRequest() {
    QFETCH(int, before);
    QFETCH(int, theme);
    QFETCH(int, size);
    QFETCH(int, after);
    appState().rebuildRequest = before;
    open();
    QCOMPARE(control<QComboBox>("Interface", "UI Theme")->currentText(), QString("Hand-drawn"));
    control<QComboBox>("Interface", "UI Theme")->setCurrentIndex(theme);
    control<QComboBox>("Interface", "UI Size")->setCurrentIndex(size);
    press(dialog_->okButton());
    QCOMPARE(appState().rebuildRequest, after);
    QCOMPARE(settings().uiTheme, themeKeyAt(themes_, theme));
    QCOMPARE(settings().uiSize, size);
  }

  void noThemesShowNone() {
    themes_.clear();
    open();
    auto* box = control<QComboBox>("Interface", "UI Theme");
    QCOMPARE(box->count(), 1);
    QCOMPARE(box->currentText(), catalogue("None"));
    press(dialog_->okButton());
    QCOMPARE(settings().uiTheme, std::string());
    QCOMPARE(appState().rebuildRequest, 1);
  }

  void generalPage() {
    settings().language = "de";
    open();
    QCOMPARE(control<QComboBox>("General", "Language")->currentText(), QString("English"));
    control<QComboBox>("General", "Check for Updates")->setCurrentIndex(5);
    QCOMPARE(control<QComboBox>("General", "Check for Updates")->currentText(), catalogue("Never"));
    press(dialog_->okButton());
    QCOMPARE(settings().language, std::string("en"));
    QCOMPARE(settings().updateRange, 5);
  }

  void storedTextsAreCleaned_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("mask, trailing space and line break") << "Advanced" << "Filename Mask" << " %filename%.%ext% \r\n" << "%filename%.%ext%";
    QTest::newRow("mask, tab inside") << "Advanced" << "Filename Mask" << "%filename%\t_x.%ext%" << "%filename%_x.%ext%";
    QTest::newRow("watermark text") << "text" << "Text" << "  Hello%eol%World\n" << "Hello%eol%World";
    QTest::newRow("watermark picture") << "image" << "Image" << " /pictures/w.png\t" << "/pictures/w.png";
  }

  void storedTextsAreCleaned() {
    QFETCH(QString, section);
    QFETCH(QString, caption);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    open();
    RowWidgets& field = row(section.toStdString(), caption.toStdString());
    qobject_cast<QLineEdit*>(field.control)->setText(typed);  // as pasted
    press(dialog_->okButton());
    QCOMPARE(QString::fromStdString(*textField(settings(), field.row->field)), stored);
  }

  void numberFieldsTakeDigitsOnly() {
    open();
    auto* field = control<QLineEdit>("solid", "Left");
    typeInto("solid", field, "1a2-3");
    QCOMPARE(field->text(), QString("123"));
    auto* longer = control<QLineEdit>("solid", "Right");
    typeInto("solid", longer, "1234567890");  // nine digits at most
    QCOMPARE(longer->text(), QString("123456789"));
    press(dialog_->okButton());
    QCOMPARE(settings().solidLeft, 123);
    QCOMPARE(settings().solidRight, 123456789);
  }

  void colourControl() {
    settings().doImageRotation = 1;
    settings().imageRotationBackColor = "12AB";  // not six characters: black
    open();
    RowWidgets& colour = row("Transform", "Background Color");
    QCOMPARE(qobject_cast<QLineEdit*>(colour.partner)->text(), QString("000000"));
    QVERIFY(qobject_cast<QLineEdit*>(colour.partner)->isReadOnly());
    answers().colour = colourFromHex("FF8000");
    qobject_cast<QToolButton*>(colour.control)->click();
    QCOMPARE(qobject_cast<QLineEdit*>(colour.partner)->text(), QString("FF8000"));
    press(dialog_->okButton());
    QCOMPARE(settings().imageRotationBackColor, std::string("FF8000"));
  }

  void colourLists_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::newRow("already listed: only selected") << "FF0000" << 9 << 2 << catalogue("Red") << true;
    QTest::newRow("new colour: appended, OK") << "123456" << 10 << 9 << "Color #123456" << true;
    QTest::newRow("new colour: appended, Cancel") << "123456" << 10 << 9 << "Color #123456" << false;
  }

  void colourLists() {
    QFETCH(QString, chosen);
    QFETCH(int, count);
    QFETCH(int, selected);
    QFETCH(QString, text);
    QFETCH(bool, ok);
    const std::string listBefore = settings().fontColors;
    const std::string before = preferencesText(settings());
    open();
    RowWidgets& list = row("text", "Font Color");
    auto* box = qobject_cast<QComboBox*>(list.control);
    QCOMPARE(box->count(), 9);
    QCOMPARE(box->currentText(), catalogue("White"));
    answers().colour = colourFromHex(chosen.toStdString());
    qobject_cast<QToolButton*>(list.partner)->click();
    QCOMPARE(answers().colourAsked, colourFromHex("FFFFFF"));
    QCOMPARE(box->count(), count);
    QCOMPARE(box->currentIndex(), selected);
    QCOMPARE(box->currentText(), text);
    // The list grows at once in the window's copy, and only OK writes it back.
    const std::string grown = count > 9 ? listBefore + "," + chosen.toStdString() : listBefore;
    QCOMPARE(dialog_->pages().edited().fontColors, grown);
    QCOMPARE(settings().fontColors, listBefore);
    press(ok ? dialog_->okButton() : dialog_->cancelButton());
    if (!ok) {
      QCOMPARE(settings().fontColors, listBefore);
      QCOMPARE(preferencesText(settings()), before);
      return;
    }
    QCOMPARE(settings().fontColors, grown);
    QCOMPARE(settings().fontColor, chosen.toStdString());
  }

  void fontChooser_data() {
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK stores the list and the font") << true;
    QTest::newRow("Cancel leaves both") << false;
  }

  void fontChooser() {
    QFETCH(bool, ok);
    settings().fonts = "";  // an empty list starts with the font itself
    settings().font = "Tahoma";
    open();
    auto* box = control<QComboBox>("text", "Font");
    QCOMPARE(box->count(), 1);
    QCOMPARE(box->currentText(), QString("Tahoma"));
    QFont chosen;
    chosen.setFamilies({"Liberation, Sans"});
    chosen.setPointSize(22);
    chosen.setBold(true);
    chosen.setItalic(true);
    answers().font = chosen;
    qobject_cast<QToolButton*>(row("text", "Font").partner)->click();
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->currentText(), QString("Liberation Sans"));
    QCOMPARE(dialog_->pages().edited().fonts, std::string("Tahoma,Liberation Sans"));  // at once, in the copy
    QCOMPARE(control<QLineEdit>("text", "Font Size")->text(), QString("22"));
    QCOMPARE(control<QComboBox>("text", "Font Style")->currentIndex(), 3);
    const std::string before = preferencesText(settings());
    QCOMPARE(settings().fonts, std::string());
    press(ok ? dialog_->okButton() : dialog_->cancelButton());
    if (!ok) {
      QCOMPARE(preferencesText(settings()), before);
      QCOMPARE(settings().fonts, std::string());
      return;
    }
    QCOMPARE(settings().fonts, std::string("Tahoma,Liberation Sans"));
    QCOMPARE(settings().font, std::string("Liberation Sans"));
    QCOMPARE(settings().fontSize, 22);
    QCOMPARE(int{settings().fontStyle}, 3);
  }

  void pictureChooser() {
    QCOMPARE(QString::fromStdString(watermarkPictureFilter()),
             QString("All Supported Files (*.png *.bmp *.rle *.dib *.jpg *.jpeg *.jpe *.jif);;"
                     "Portable Network Graphics (*.png);;Windows or OS/2 Bitmap (*.bmp *.rle *.dib);;"
                     "JPEG File (*.jpg *.jpeg *.jpe *.jif);;All Files (*)"));
    settings().image = "/old.png";
    open();
    auto* button = qobject_cast<QToolButton*>(row("image", "Image").partner);
    button->click();  // cancelled
    QCOMPARE(control<QLineEdit>("image", "Image")->text(), QString("/old.png"));
    answers().picture = "/new/w.png";
    button->click();
    QCOMPARE(control<QLineEdit>("image", "Image")->text(), QString("/new/w.png"));
  }

  void defaultsButton_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("No keeps the edits") << false;
    QTest::newRow("Yes resets and saves") << true;
  }

  void defaultsButton() {
    QFETCH(bool, yes);
    settings().filenameMask = "%filename%_old.%ext%";
    settings().recentOutFolders = "/a/\t/b/";
    settings().uiSize = 0;
    open();
    control<QLineEdit>("Advanced", "Filename Mask")->setText("edited");
    answers().resetToDefaults = yes;
    press(dialog_->defaultsButton());
    if (!yes) {
      QVERIFY(dialog_->isVisible());
      QCOMPARE(control<QLineEdit>("Advanced", "Filename Mask")->text(), QString("edited"));
      QCOMPARE(settings().filenameMask, std::string("%filename%_old.%ext%"));
      QVERIFY(!QFile::exists(QString::fromStdString(configPath_)));
      return;
    }
    QVERIFY(!dialog_->isVisible());
    QCOMPARE(dialog_->result(), int{QDialog::Accepted});
    QCOMPARE(settings().filenameMask, std::string("%filename%.%ext%"));
    QCOMPARE(settings().recentOutFolders, std::string());
    QCOMPARE(appState().rebuildRequest, 2);  // the page still shows size 0, the default is 2
    const std::string saved = readBytes(configPath_);
    QVERIFY(saved.find("Filename Mask = %filename%.%ext%\r\n") != std::string::npos);
    QVERIFY(saved.find("Recent Out Folders = \r\n") != std::string::npos);
  }

  void escapeAndCloseDiscard_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << "escape";
    QTest::newRow("Cancel") << "cancel";
    QTest::newRow("close box") << "close";
  }

  void escapeAndCloseDiscard() {
    QFETCH(QString, how);
    const std::string before = preferencesText(settings());
    open();
    control<QLineEdit>("Advanced", "Filename Mask")->setText("edited");
    control<QCheckBox>("Transform", "Image Rotation")->setChecked(true);
    control<QComboBox>("Interface", "UI Size")->setCurrentIndex(0);
    typeInto("jpg", row("jpg", "Image Quality").partner, "50");
    if (how == "escape") QTest::keyClick(dialog_.get(), Qt::Key_Escape);
    if (how == "cancel") press(dialog_->cancelButton());
    if (how == "close") dialog_->close();
    QVERIFY(!dialog_->isVisible());
    QCOMPARE(dialog_->result(), int{QDialog::Rejected});
    QCOMPARE(preferencesText(settings()), before);
    QCOMPARE(appState().rebuildRequest, 0);
    QVERIFY(!QFile::exists(QString::fromStdString(configPath_)));
  }

  // The window as the main window opens it: Options... on Output, then
  // Preferences... on General again.
  void startPageRule() {
    QStringList headers;
    auto closeWhenOpen = [&headers] {
      QTimer::singleShot(0, [&headers] {
        auto* dialog = dynamic_cast<PreferencesDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        headers << dialog->headerText();
        QTest::keyClick(dialog, Qt::Key_Escape);
      });
    };
    appState().preferencesStartPage = kOutputPage;
    closeWhenOpen();
    QVERIFY(!runPreferencesWindow(nullptr));
    QCOMPARE(appState().preferencesStartPage, Small{0});
    closeWhenOpen();
    QVERIFY(!runPreferencesWindow(nullptr));
    QCOMPARE(headers, QStringList({catalogue("Output"), catalogue("General")}));
  }

  void okThroughTheWindowReturnsTrue() {
    QWidget* focused = nullptr;
    QSize size;
    QTimer::singleShot(0, [&] {
      auto* dialog = dynamic_cast<PreferencesDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      focused = dialog->focusWidget() == dialog->selector() ? dialog->selector() : nullptr;
      size = dialog->size();
      dialog->okButton()->click();
    });
    QVERIFY(runPreferencesWindow(nullptr));
    QVERIFY(focused);
    QCOMPARE(size, QSize(600, 350));
    QVERIFY(QFile::exists(QString::fromStdString(configPath_)));
  }

  void pageSwitchingKeepsPages() {
    open();
    std::vector<QWidget*> before;
    for (int i = 0; i < kPageCount; ++i) before.push_back(dialog_->page(i));
    QWidget* quality = row("jpg", "Image Quality").partner;
    const qsizetype widgets = dialog_->findChildren<QWidget*>().size();
    for (int i = kPageCount - 1; i >= 0; --i) {
      dialog_->selector()->setCurrentRow(i);
      QCOMPARE(dialog_->currentPage(), i);
      QCOMPARE(dialog_->headerText(), catalogue(pageKeys()[static_cast<size_t>(i)]));
      QVERIFY(dialog_->page(i)->isVisible());
    }
    QTest::keyClick(dialog_->selector(), Qt::Key_Down);
    QCOMPARE(dialog_->currentPage(), 1);
    for (int i = 0; i < kPageCount; ++i) QCOMPARE(dialog_->page(i), before[static_cast<size_t>(i)]);
    QCOMPARE(row("jpg", "Image Quality").partner, quality);
    QCOMPARE(dialog_->findChildren<QWidget*>().size(), widgets);
  }

  // Every control can be named by assistive tools, and every caption names its control.
  void accessibleNames() {
    open();
    for (const SectionWidgets& section : dialog_->pages().sections())
      for (const RowWidgets& r : section.rows) {
        QCOMPARE(r.caption->buddy(), r.control);
        QVERIFY2(!r.control->accessibleName().isEmpty(), r.row->caption.data());
        if (r.partner) QVERIFY2(!r.partner->accessibleName().isEmpty(), r.row->caption.data());
      }
    for (QPushButton* button : {dialog_->okButton(), dialog_->cancelButton(), dialog_->defaultsButton()})
      QVERIFY(!button->text().isEmpty());
    QVERIFY(!dialog_->selector()->accessibleName().isEmpty());
  }

  // Everything the console can set has a row; a choice stores its item index,
  // which the console names with its keywords, so every item must have one.
  void everyConsoleSettingHasARow() {
    for (const OptionRow& option : optionTable()) {
      if (option.action != OptionAction::Setting) continue;
      const PageRow* found = nullptr;
      for (const PageSection& section : preferencesSections())
        for (const PageRow& row : section.rows)
          if (row.field == option.field || (hasField(row.extra) && row.extra == option.field)) found = &row;
      QVERIFY2(found, option.name.data());
      if (found->shape != Shape::Choice || option.kind != ValueKind::Keyword) continue;
      for (size_t i = 0; i < found->items.size(); ++i)
        QVERIFY2(!keywordName(static_cast<int>(i), *optionSetting(option)).empty(),
                 qPrintable(QString("%1 item %2").arg(toQString(option.name)).arg(i)));
    }
  }

  // Every row gives back what it was given: with an unusual value in every
  // setting a row edits, OK in an untouched window changes none of them.
  void everyRowStoresWhatItLoaded() {
    for (const PageSection& section : preferencesSections())
      for (const PageRow& row : section.rows) setUnusualValue(settings(), row);
    const ConversionSettings given = settings();
    open();
    press(dialog_->okButton());
    for (const PageSection& section : preferencesSections())
      for (const PageRow& row : section.rows)
        for (const SettingField& field : {row.field, row.extra}) {
          const std::string stored = settingText(settings(), field), loaded = settingText(given, field);
          QVERIFY2(stored == loaded, qPrintable(QString("%1 / %2: %3 became %4")
                                                    .arg(toQString(section.name), toQString(row.caption),
                                                         toQString(loaded), toQString(stored))));
        }
  }

  // Change one value on each page, OK, then read the file back as a fresh
  // start would; Cancel afterwards leaves the file byte for byte.
  void roundTripThroughTheFile() {
    QVERIFY(LoadPreferences(configPath_) == false);  // first run: windowed defaults
    settings().inputFormat = "gone";  // not offered: the page shows, and stores, the first format
    open();
    control<QComboBox>("General", "Check for Updates")->setCurrentIndex(5);
    control<QComboBox>("Interface", "UI Size")->setCurrentIndex(0);
    control<QComboBox>("gif", "Frame Loading")->setCurrentIndex(3);  // a sub-page not offered
    typeInto("jpg", row("jpg", "Image Quality").partner, "77");
    control<QCheckBox>("Transform", "Image Rotation")->setChecked(true);
    typeInto("Transform", row("Transform", "Rotation Angle").partner, "90");
    typeInto("Adjustment", row("Adjustment", "Image Gamma").partner, "1.5");
    control<QComboBox>("Frame", "Frame Type")->setCurrentIndex(1);
    control<QLineEdit>("solid", "Left")->setText("12");
    control<QComboBox>("Watermark", "Watermark Type")->setCurrentIndex(1);
    control<QLineEdit>("text", "Text")->setText("Hi there");
    answers().colour = colourFromHex("123456");
    qobject_cast<QToolButton*>(row("text", "Font Color").partner)->click();
    control<QLineEdit>("Advanced", "Filename Mask")->setText("%filename%_x.%ext%");
    typeInto("Advanced", row("Advanced", "Out Folders Number").partner, "9");
    press(dialog_->okButton());
    dialog_.reset();
    QCOMPARE(settings().gifFrameLoading, 3);  // kept for the run; the file keeps offered formats only

    applyDefaults(false);
    settings().inputFormat.clear();
    QVERIFY(LoadPreferences(configPath_));
    const ConversionSettings& s = settings();
    QCOMPARE(s.updateRange, 5);
    QCOMPARE(s.uiSize, 0);
    QCOMPARE(s.inputFormat, std::string("bmp"));
    QCOMPARE(s.jpgQuality, 77);
    QCOMPARE(int{s.doImageRotation}, 1);
    QCOMPARE(s.imageRotation, 90);
    QCOMPARE(s.imageGamma, 1.5f);
    QCOMPARE(int{s.doImageColorCorrection}, 1);
    QCOMPARE(int{s.doFrame}, 1);
    QCOMPARE(s.solidLeft, 12);
    QCOMPARE(int{s.doWatermark}, 1);
    QCOMPARE(s.text, std::string("Hi there"));
    QCOMPARE(s.fontColor, std::string("123456"));
    QVERIFY(s.fontColors.ends_with(",123456"));
    QCOMPARE(s.filenameMask, std::string("%filename%_x.%ext%"));
    QCOMPARE(int{s.outFoldersNumber}, 9);

    // Every value is back on its page.
    open();
    QCOMPARE(control<QComboBox>("General", "Check for Updates")->currentIndex(), 5);
    QCOMPARE(control<QComboBox>("Interface", "UI Size")->currentIndex(), 0);
    QCOMPARE(control<QComboBox>("Input", "Input Format")->currentText(), QString("BMP"));
    QCOMPARE(qobject_cast<QAbstractSpinBox*>(row("jpg", "Image Quality").partner)->text(), QString("77"));
    QCOMPARE(control<QSlider>("Transform", "Rotation Angle")->value(), 90);
    QCOMPARE(qobject_cast<QAbstractSpinBox*>(row("Adjustment", "Image Gamma").partner)->text(), QString("1.50"));
    QCOMPARE(control<QLineEdit>("solid", "Left")->text(), QString("12"));
    QVERIFY(row("solid", "Left").control->isVisibleTo(dialog_->page(6)));
    QCOMPARE(control<QComboBox>("text", "Font Color")->currentText(), QString("Color #123456"));
    QCOMPARE(control<QLineEdit>("Advanced", "Filename Mask")->text(), QString("%filename%_x.%ext%"));
    QCOMPARE(qobject_cast<QAbstractSpinBox*>(row("Advanced", "Out Folders Number").partner)->text(), QString("9"));

    const std::string file = readBytes(configPath_);
    control<QComboBox>("General", "Check for Updates")->setCurrentIndex(0);
    control<QLineEdit>("text", "Text")->setText("changed");
    press(dialog_->cancelButton());
    QCOMPARE(readBytes(configPath_), file);
  }

  // The Advanced page's answer to an output that exists: its items, what OK
  // stores in memory and in the file, and the choice shown again after a
  // fresh start has read the file.
  void existsRowIsStoredAndLoaded_data() {
    QTest::addColumn<int>("index");
    QTest::newRow("Overwrite") << 0;
    QTest::newRow("Skip") << 1;
    QTest::newRow("Rename") << 2;
    QTest::newRow("Update") << 3;
  }
  void existsRowIsStoredAndLoaded() {
    QFETCH(int, index);
    settings().existsPolicy = static_cast<Small>((index + 1) % 4);  // something else before
    open();
    QComboBox* box = control<QComboBox>("Advanced", "Exists");
    QCOMPARE(row("Advanced", "Exists").caption->text(), QString("Existing Output Files:"));
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    QCOMPARE(items, (QStringList{"Overwrite", "Skip", "Rename", "Update"}));
    QCOMPARE(box->currentIndex(), (index + 1) % 4);
    box->setCurrentIndex(index);
    press(dialog_->okButton());
    dialog_.reset();
    QCOMPARE(int{settings().existsPolicy}, index);
    QVERIFY(readBytes(configPath_).find("\r\nExists = " + std::to_string(index) + "\r\n") != std::string::npos);
    applyDefaults(false);
    QVERIFY(LoadPreferences(configPath_));
    QCOMPARE(int{settings().existsPolicy}, index);
    open();
    QCOMPARE(control<QComboBox>("Advanced", "Exists")->currentIndex(), index);
  }

  // Pictures of every page and of every sub-page, in the build folder.
  void screenshots() {
    const double ratio = qApp->devicePixelRatio();
    const QString folder = QString::fromStdString(test::buildDir()) + QString("/ui-prefs-screens/scale%1").arg(ratio);
    QDir().mkpath(folder);
    settings().doFrame = 1;
    settings().doWatermark = 1;
    settings().doImageRotation = 1;
    settings().doImageResize = 1;
    open();
    QApplication::processEvents();
    auto save = [&](QWidget* widget, const QString& name) {
      QVERIFY(widget->grab().save(folder + "/" + name + ".png"));
    };
    QStringList tooWide;
    for (int i = 0; i < kPageCount; ++i) {
      dialog_->showPage(i);
      QApplication::processEvents();
      save(dialog_.get(), QString("page%1-%2").arg(i).arg(toQString(pageKeys()[static_cast<size_t>(i)])));
    }
    control<QComboBox>("Watermark", "Watermark Type")->setCurrentIndex(2);
    dialog_->showPage(7);
    save(dialog_.get(), "page7-Watermark-image");
    // Whole contents of the scrolling areas, and the sub-pages of formats not offered.
    for (const SectionWidgets& section : dialog_->pages().sections()) {
      if (section.section->top == 0 && section.section->contentHeight == 0) continue;  // in the page's picture
      save(section.content, QString("section-%1-%2").arg(section.section->page).arg(toQString(section.section->name)));
    }
    // Every caption fits its 160 pixels.
    for (const SectionWidgets& section : dialog_->pages().sections())
      for (const RowWidgets& r : section.rows)
        if (r.caption->fontMetrics().horizontalAdvance(r.caption->text()) > r.caption->width()) tooWide << r.caption->text();
    QVERIFY2(tooWide.isEmpty(), qPrintable(tooWide.join(", ")));
  }
};

}  // namespace tarvex

QTEST_MAIN(tarvex::PreferencesTest)
#include "preferences_test.moc"
