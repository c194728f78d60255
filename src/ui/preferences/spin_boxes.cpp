#include "ui/preferences/spin_boxes.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "ui/preferences/setting_values.h"

namespace tarvex {

namespace {

std::string utf8(const QString& value) { return value.toStdString(); }

}  // namespace

int clampToInt(std::int64_t value, int low, int high) {
  return static_cast<int>(std::clamp<std::int64_t>(value, low, high));
}

LenientSpinBox::LenientSpinBox(QWidget* parent) : QSpinBox(parent) {
  connect(lineEdit(), &QLineEdit::textEdited, this, &LenientSpinBox::rewriteTyped);
}

QValidator::State LenientSpinBox::validate(QString&, int&) const { return QValidator::Acceptable; }

int LenientSpinBox::valueFromText(const QString& text) const {
  return clampToInt(typedInteger(utf8(text)), minimum(), maximum());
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
  setSingleStep(0.01);
  connect(lineEdit(), &QLineEdit::textEdited, this, &GammaSpinBox::rewriteTyped);
}

void GammaSpinBox::setHundredthsRange(int low, int high) {
  low_ = low;
  high_ = high;
  setRange(low / 100.0, high / 100.0);
}

QValidator::State GammaSpinBox::validate(QString&, int&) const { return QValidator::Acceptable; }

double GammaSpinBox::valueFromText(const QString& text) const {
  return clampToInt(std::llround(typedReal(utf8(text)) * 100.0), low_, high_) / 100.0;
}

QString GammaSpinBox::textFromValue(double value) const { return QString::number(value, 'f', 2); }

double GammaSpinBox::typedValue() const { return valueFromText(lineEdit()->text()); }

void GammaSpinBox::rewriteTyped(const QString& typed) {
  // A number still being typed stays as it is ("2.", "0.0"); out of range
  // upwards or not a number at all, it is clamped at once. A gamma below the
  // lowest made only of zeros may still become one ("0.5"): it waits for the
  // end.
  static const QRegularExpression numberSoFar(R"(^\s*[+-]?\d*\.?\d*\s*$)");
  static const QRegularExpression zerosOnly(R"(^\s*[+-]?[0.]*\s*$)");
  const double typedValue = typedReal(utf8(typed)) * 100.0;
  const bool readable = numberSoFar.match(typed).hasMatch();
  if (readable && typedValue <= high_ && (typedValue >= low_ - 0.5 || zerosOnly.match(typed).hasMatch())) return;
  lineEdit()->setText(textFromValue(valueFromText(typed)));
}

}  // namespace tarvex
