// The pages of the Preferences window as data: every page is a list of
// sections (the page's own rows, its sub-pages and scrolling areas), every
// section a table of rows. The pages walk them (page_controls.h) and give each
// row the type of its shape (row_controls.h); no row has code of its own. A
// row's items and range come from its setting's descriptor.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/settings.h"

namespace tarvex {

// How a row edits its setting.
enum class Shape : std::uint8_t {
  Choice,       // drop-down list of catalogue keys; stores the item index
  FixedChoice,  // one item, always selected, stores nothing
  Language,     // the one item "English"; stores "en"
  Theme,        // the icon themes; stores the theme key
  Check,        // check box; stores 0 or 1
  Text,         // one-line text field; stored cleaned
  DateTime,     // date and time field "yyyy/MM/dd HH:mm"
  Number,       // digits-only field and a unit box
  ValuePair,    // slider and spin box over [low, high]; the slider shows value + offset
  Gamma,        // slider over [low, high] in hundredths and a spin box showing value / 100
  Colour,       // swatch button and read-only RRGGBB field
  ColourList,   // list of colours (list setting in `extra`) and a chooser button
  FontList,     // list of font names (list setting in `extra`) and a font chooser button
  PicturePath,  // path field and an open-file chooser button
  Format,       // format selector of the Input or Output page
  BitDepth,     // "Auto" and the bit depths of format `formatKey`
};

// The fixed item of a number row's unit box; PixelsPercent stores its index in `extra`.
enum class Unit : std::uint8_t { None, Pixels, Bytes, Points, PixelsPercent };

// A row that depends on another row of its section: enabled or shown while the
// row that edits the setting `source` (a check or a choice) shows one of the
// values in `values` (bit v for value v). Hidden rows are never shown and
// still carry their value.
struct RowRule {
  enum Kind : std::uint8_t { Always, EnableWhen, ShowWhen, Hidden };
  Kind kind = Always;
  SettingField source = {};
  std::uint32_t values = 0;
  bool looksAt(const SettingField& field) const { return (kind == EnableWhen || kind == ShowWhen) && source == field; }
};

struct PageRow {
  std::string_view caption;  // key in group "Preferences"
  Shape shape;
  SettingField field;        // the setting the row edits (unused by FixedChoice)
  std::span<const SettingChoice> items = {};  // Choice and FixedChoice: the items, by their caption keys
  int low = 0, high = 0;     // ValuePair range; Gamma's in hundredths
  int offset = 0;            // ValuePair: the slider runs low + offset .. high + offset
  Unit unit = Unit::None;    // Number
  SettingField extra = {};   // unit index (PixelsPercent), list setting (ColourList, FontList)
  RowRule rule = {};
  std::string_view formatKey = {};  // BitDepth
};

// When a section other than the page's own rows is visible: the page's first
// row (in section 0 of the page) decides.
struct SectionRule {
  enum Kind : std::uint8_t { Always, WhenFormat, WhenValue };
  Kind kind = Always;
  std::uint32_t values = 0;  // WhenValue: bit v for value v
};

// Sections of a page lie at y `top` of the 450x255 page area, `height` high;
// a section with a content height scrolls (by 10 pixels a step).
struct PageSection {
  int page;               // page index 0..8
  std::string_view name;  // the page key for a page's own rows; the format key of a sub-page
  std::span<const PageRow> rows;
  int top = 0;
  int height = 255;
  int contentHeight = 0;  // 0: does not scroll
  SectionRule show = {};
};

inline constexpr int kPageCount = 9;
inline constexpr int kOutputPage = 3;

// Catalogue keys of the nine pages ("General" .. "Advanced"), in selector order.
std::span<const std::string_view> pageKeys();

// Every section of every page, in page order; each page's own rows come first.
std::span<const PageSection> preferencesSections();

}  // namespace tarvex
