// The spin boxes of the value pairs: they take any typed text and clamp it at
// once, as the rows' sliders need a value at every keystroke.
#pragma once

#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QString>
#include <cstdint>

namespace tarvex {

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

// The gamma box: its value is the gamma, in steps of 0.01, and its text the
// gamma with two decimals. Typed text reads as a real number.
class GammaSpinBox : public QDoubleSpinBox {
 public:
  explicit GammaSpinBox(QWidget* parent);
  // The range, as gamma x 100 (until set, QDoubleSpinBox's own).
  void setHundredthsRange(int low, int high);
  double typedValue() const;

 protected:
  QValidator::State validate(QString& text, int& pos) const override;
  double valueFromText(const QString& text) const override;
  QString textFromValue(double value) const override;
  void fixup(QString&) const override {}

 private:
  void rewriteTyped(const QString& text);
  int low_ = 0, high_ = 9999;
};

// `value` cut to [low, high].
int clampToInt(std::int64_t value, int low, int high);

}  // namespace tarvex
