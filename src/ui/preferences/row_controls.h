// The control shapes of the Preferences rows. Each shape is one small type
// that makes its widgets, wires them, fills them from the settings and reads
// them back, so the four always agree on what the widgets are.
#pragma once

// Before any Qt header: image_sets.h has a member named "slots", a Qt macro.
#include "gfx/themes.h"

#include <QFont>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/preferences/page_table.h"

class QLabel;
class QWidget;

namespace tarvex {

// Row geometry of every page: row i has its caption at (10, 13 + 30 i) and its
// control at (170, 10 + 30 i).
inline constexpr int kRowHeight = 30;
inline constexpr int kCaptionX = 10, kCaptionTop = 13, kCaptionWidth = 160;
inline constexpr int kControlX = 170, kControlTop = 10;

// The text of `key` in the catalogue group "Preferences".
QString preferencesText(std::string_view key);

// A new widget of type W on `parent`, at the given place and size.
template <class W>
W* placeWidget(QWidget* parent, int x, int y, int width, int height) {
  W* widget = new W(parent);
  widget->setGeometry(x, y, width, height);
  return widget;
}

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

// What a row reaches beyond its own widgets: the window's copy of the
// settings (a chosen colour or font joins its list there at once), the
// choosers and the theme list.
struct RowContext {
  ConversionSettings& edited;
  const PreferencesChoosers& choosers;
  const std::vector<ThemeInfo>& themes;
};

struct RowWidgets;
struct SectionWidgets;

// One row's control shape.
class RowControl {
 public:
  RowControl(const PageRow& row, RowContext& context) : row_(row), context_(context) {}
  virtual ~RowControl() = default;
  // Makes the row's control (and partner) at height `y` of `parent` and puts
  // them into `widgets`; `name` is the caption without its colon.
  virtual void build(RowWidgets& widgets, QWidget* parent, int y, const QString& name) = 0;
  // Wires the parts together and to the choosers; `section` holds the row's
  // neighbours (the font chooser sets the size and style rows).
  virtual void connect(SectionWidgets&) {}
  // Settings -> control, with the control's signals blocked. The font list
  // starts from the font itself when it is empty, and so writes `s`.
  virtual void load(ConversionSettings& s) = 0;
  // Control -> settings.
  virtual void store(ConversionSettings& s) const = 0;

 protected:
  const PageRow& row_;
  RowContext& context_;
};

// The format keys a format selector row lists: the input or the output ones.
const std::vector<std::string>& formatKeys(const PageRow& row);

// The control type of `row`'s shape.
std::unique_ptr<RowControl> makeRowControl(const PageRow& row, RowContext& context);

// The widgets of one row: its caption, its control and, for the shapes made
// of two, the second one (unit box, spin box, colour field, chooser button).
struct RowWidgets {
  const PageRow* row = nullptr;
  QLabel* caption = nullptr;
  QWidget* control = nullptr;
  QWidget* partner = nullptr;
  std::unique_ptr<RowControl> shape;  // what builds, loads and stores them
};

struct SectionWidgets {
  const PageSection* section = nullptr;
  QWidget* area = nullptr;     // what is shown or hidden (the scroll area when it scrolls)
  QWidget* content = nullptr;  // where the rows lie
  std::vector<RowWidgets> rows;
};

}  // namespace tarvex
