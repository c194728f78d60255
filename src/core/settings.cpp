#include "core/settings.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <type_traits>
#include <utility>

#include "core/formats.h"
#include "core/program.h"
#include "core/text.h"

namespace tarvex {

const std::string_view kNoticeLine = "\xC2\xA9 2009-2026 Velmora";
const std::string_view kVendorWebAddress = "https://www.velmora.example/";

const SettingDescriptor* findSetting(std::string_view group, std::string_view key) {
  for (const SettingDescriptor& row : settingTable())
    if (equalsIgnoreCase(row.group, group) && equalsIgnoreCase(row.key, key)) return &row;
  return nullptr;
}

static float parseReal(std::string_view text) {
  text = trimBlanks(text);
  if (text == "+Infinity") return std::numeric_limits<float>::infinity();
  if (text == "-Infinity") return -std::numeric_limits<float>::infinity();
  if (text == "NaN") return std::numeric_limits<float>::quiet_NaN();
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  float value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

static std::string formatReal(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Infinity" : "-Infinity";
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                              std::chars_format::fixed, 6);
  return std::string(buffer, result.ptr);
}

const SettingDescriptor* settingOf(const SettingField& field) {
  for (const SettingDescriptor& row : settingTable())
    if (row.field == field) return &row;
  return nullptr;
}

const SettingChoice* findChoice(const SettingDescriptor& setting, std::int64_t value) {
  for (const SettingChoice& choice : setting.choices)
    if (choice.value == value) return &choice;
  return nullptr;
}

namespace {

// Calls `use` with the numeric member `field` names, if it names one that is set.
template <typename Use>
void withNumber(const SettingField& field, Use use) {
  std::visit(
      [&](auto member) {
        using T = std::remove_reference_t<decltype(std::declval<ConversionSettings&>().*member)>;
        if constexpr (std::is_arithmetic_v<T>)
          if (member) use(member);
      },
      field);
}

}  // namespace

int choiceFlag(const ConversionSettings& s, const SettingField& field) {
  const SettingDescriptor* setting = settingOf(field);
  const SettingChoice* choice = setting ? findChoice(*setting, settingNumber(s, field)) : nullptr;
  return choice ? choice->libraryFlag : 0;
}

std::int64_t settingNumber(const ConversionSettings& s, const SettingField& field) {
  std::int64_t number = 0;
  withNumber(field, [&](auto member) { number = static_cast<std::int64_t>(s.*member); });
  return number;
}

double settingReal(const ConversionSettings& s, const SettingField& field) {
  double real = 0;
  withNumber(field, [&](auto member) { real = static_cast<double>(s.*member); });
  return real;
}

void setSettingNumber(ConversionSettings& s, const SettingField& field, std::int64_t value) {
  withNumber(field, [&](auto member) { s.*member = static_cast<std::remove_reference_t<decltype(s.*member)>>(value); });
}

void setSettingReal(ConversionSettings& s, const SettingField& field, double value) {
  withNumber(field, [&](auto member) { s.*member = static_cast<std::remove_reference_t<decltype(s.*member)>>(value); });
}

namespace {

// The range's ends at the precision of the row's field: a real setting is a
// float, and 0.01 as a float lies below 0.01 as a double.
SettingRange fieldPrecision(const SettingDescriptor& row) {
  if (row.kind != SettingKind::Real) return row.range;
  return {static_cast<float>(row.range.low), static_cast<float>(row.range.high)};
}

}  // namespace

bool settingInRange(const ConversionSettings& s, const SettingDescriptor& row) {
  if (!row.range.bounded()) return true;
  const SettingRange range = fieldPrecision(row);
  const double value = settingReal(s, row.field);
  return value >= range.low && value <= range.high;
}

void clampSetting(ConversionSettings& s, const SettingDescriptor& row) {
  if (settingInRange(s, row)) return;
  const SettingRange range = fieldPrecision(row);
  const bool high = settingReal(s, row.field) > range.high;
  if (row.kind == SettingKind::Real)
    setSettingReal(s, row.field, high ? range.high : range.low);
  else
    setSettingNumber(s, row.field, static_cast<std::int64_t>(high ? range.high : range.low));
}

bool isColourText(std::string_view text) {
  if (text.size() != 6) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string rangeText(const SettingRange& range) {
  auto number = [](double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.10g", value);
    return std::string(buffer);
  };
  return number(range.low) + ".." + number(range.high);
}

void setSettingFromText(ConversionSettings& s, const SettingDescriptor& row, std::string_view text) {
  switch (row.kind) {
    case SettingKind::Int:
    case SettingKind::Small:
    case SettingKind::Flag:
    case SettingKind::Date:
      setSettingNumber(s, row.field, parseLenientInteger(text));
      break;
    case SettingKind::Real:
      s.*std::get<float ConversionSettings::*>(row.field) = parseReal(text);
      break;
    case SettingKind::Text:
      s.*std::get<std::string ConversionSettings::*>(row.field) = std::string(text);
      break;
    case SettingKind::TrimmedText:
    case SettingKind::Colour:
      s.*std::get<std::string ConversionSettings::*>(row.field) = std::string(trimBlanks(text));
      break;
  }
}

std::string settingToText(const ConversionSettings& s, const SettingDescriptor& row) {
  switch (row.kind) {
    case SettingKind::Int:
    case SettingKind::Small:
    case SettingKind::Flag:
    case SettingKind::Date:
      return std::to_string(settingNumber(s, row.field));
    case SettingKind::Real:
      return formatReal(s.*std::get<float ConversionSettings::*>(row.field));
    case SettingKind::Text:
    case SettingKind::TrimmedText:
    case SettingKind::Colour:
      return s.*std::get<std::string ConversionSettings::*>(row.field);
  }
  return {};
}

static std::string firstOf(const std::vector<std::string>& list) { return list.empty() ? std::string() : list.front(); }

std::string defaultTextOf(const SettingDescriptor& row, bool consoleMode, bool missingKey) {
  if (missingKey && !row.missingText.empty()) return std::string(row.missingText);
  switch (row.rule) {
    case DefaultRule::Fixed: return std::string(row.defaultText);
    case DefaultRule::Now: return std::to_string(nowDateValue());
    case DefaultRule::CentreX: return std::to_string(centreOnDesktopX(510, 100));
    case DefaultRule::CentreY: return std::to_string(centreOnDesktopY(260, 100));
    case DefaultRule::FirstInput: return firstOf(formats().inputExtensions);
    case DefaultRule::FirstOutput: return firstOf(formats().outputExtensions);
    case DefaultRule::KeepAspect: return consoleMode ? "0" : "1";
    case DefaultRule::Notice: return std::string(kNoticeLine);
  }
  return {};
}

void applyDefaults(ConversionSettings& s, bool consoleMode) {
  for (const SettingDescriptor& row : settingTable())
    setSettingFromText(s, row, defaultTextOf(row, consoleMode, false));
}

}  // namespace tarvex
