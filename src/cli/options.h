// The option table of the command line and of profile files. One row per
// option; the parser, the profile loader, the debug listing and keyword naming
// all walk it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/settings.h"

namespace tarvex {

enum class ValueKind {
  Text,     // the value as it is (quoted text may span parameters)
  Integer,  // decimal, "$" hexadecimal or "%" binary
  Decimal,  // a number with "." as separator
  Keyword,  // a word of a keyword table
  Flag,     // no value; presence sets the field
};

// What a row sets besides (or instead of) a settings field.
enum class OptionAction {
  Setting, Input, Output, Conversion, Profile, Debug, Quiet, Pause,
  FilesFrom, Files0From, Exists, Jobs, MaxMemory, Progress, Json, DryRun,  // a run of many files
  Joblog, Shard, Watch,  // beyond one pass and one machine
};

// Where a row is accepted.
enum OptionScope : unsigned {
  kCommandLine = 1,
  kProfileFile = 2,
  kEverywhere = kCommandLine | kProfileFile,
};

// Which block of the debug listing shows a row: the load settings of an input
// format or the save settings of an output format.
enum class OptionBlock { None, Input, Output };

// One option. Rows are written with the helpers of options.cpp (a kind, then
// what the row adds): integer("--ROTATION", ...).sets(&S::doImageRotation).
// A keyword row reads its words from its setting's choices.
struct OptionRow {
  std::string_view name;                 // long form in capitals, "--JPG-QUALITY"
  std::string_view shortForm = {};       // "-I", or ""
  ValueKind kind = ValueKind::Text;
  SettingField field = {};               // the settings field (OptionAction::Setting)
  std::int8_t flagValue = 1;             // what a flag row stores
  OptionAction action = OptionAction::Setting;
  std::int8_t ConversionSettings::*alsoSets = nullptr;  // "also sets" switch, or nullptr
  std::int8_t alsoValue = 0;
  unsigned scope = kEverywhere;
  OptionBlock block = OptionBlock::None;
  std::string_view formatKey = {};       // the format a per-format row belongs to
  std::string_view label = {};           // label of the debug listing, "" if not listed by row

  // The row that also stores `value` in the switch `also`.
  constexpr OptionRow sets(std::int8_t ConversionSettings::*also, std::int8_t value = 1) const {
    OptionRow row = *this;
    row.alsoSets = also;
    row.alsoValue = value;
    return row;
  }
  // The row that also sets the choice `also` to the typed `value`.
  template <class Choice>
    requires std::is_enum_v<Choice>
  constexpr OptionRow sets(std::int8_t ConversionSettings::*also, Choice value) const {
    return sets(also, static_cast<std::int8_t>(value));
  }
  // The row listed with the load settings of input format `key`.
  constexpr OptionRow input(std::string_view key) const { return inBlock(OptionBlock::Input, key); }
  // The row listed with the save settings of output format `key`.
  constexpr OptionRow output(std::string_view key) const { return inBlock(OptionBlock::Output, key); }
  // The row accepted only in `where`.
  constexpr OptionRow onlyIn(OptionScope where) const {
    OptionRow row = *this;
    row.scope = where;
    return row;
  }

 private:
  constexpr OptionRow inBlock(OptionBlock where, std::string_view key) const {
    OptionRow row = *this;
    row.block = where;
    row.formatKey = key;
    return row;
  }
};

std::span<const OptionRow> optionTable();

// The descriptor of the row's settings field; nullptr for a row without one.
const SettingDescriptor* optionSetting(const OptionRow& row);

// The commands that only the first parameter gives.
enum class FirstCommand { None, Help, Version, Uninstall, Snapshot };

// The first-parameter command of option key `key` (in capitals), or None.
FirstCommand firstCommand(std::string_view key);

// The option name nearest to what was typed (`key` in capitals, an "=" and
// what follows ignored), written as the user writes it ("--jpg-quality",
// "-i"); "" when nothing is close. Offers the rows accepted in `scope` and,
// on the command line, the first-parameter commands.
std::string nearestOption(std::string_view key, OptionScope scope);

// The row whose long name (or, on the command line, short form) is `key` (in
// capitals) and that is accepted in `scope`; nullptr if none.
const OptionRow* findOption(std::string_view key, OptionScope scope);

// Integer reading of options: blanks and tabs, an optional sign, then "$" and
// hexadecimal digits, "%" and binary digits, or decimal digits; no digits give 0.
std::int64_t parseOptionInteger(std::string_view text);
float parseOptionDecimal(std::string_view text);

// Stores `value` into the row's field as its kind reads it, and applies the
// row's "also sets" switch. Only for rows with OptionAction::Setting.
void applyOptionValue(const OptionRow& row, std::string_view value, ConversionSettings& s);

// What the row's field did not take of `value` as it was written, once
// applyOptionValue has stored it into `s`: an unknown keyword (naming the one
// used instead and those accepted), a value given to a switch, a number with
// text after it or out of the field's range. "" when the value was used as given.
std::string optionValueNote(const OptionRow& row, std::string_view value, const ConversionSettings& s);

// The row's current value as the debug listing prints it: keywords by name,
// numbers and flags in decimal, the gamma with two decimals, texts as stored.
std::string optionValueText(const OptionRow& row, const ConversionSettings& s);

}  // namespace tarvex
