#include "core/settings.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/formats.h"
#include "core/program.h"
#include "core/text.h"

namespace tarvex {

const std::string_view kNoticeLine = "\xC2\xA9 2009-2026 Velmora";
const std::string_view kVendorWebAddress = "https://www.velmora.example/";

ConversionSettings& settings() {
  static ConversionSettings record;
  return record;
}

AppState& appState() {
  static AppState state;
  return state;
}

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

void setSettingFromText(ConversionSettings& s, const SettingDescriptor& row, std::string_view text) {
  switch (row.kind) {
    case SettingKind::Int:
      s.*std::get<int ConversionSettings::*>(row.field) = static_cast<int>(parseLenientInteger(text));
      break;
    case SettingKind::Small:
    case SettingKind::Flag:
      s.*std::get<std::int8_t ConversionSettings::*>(row.field) =
          static_cast<std::int8_t>(parseLenientInteger(text) & 0xFF);
      break;
    case SettingKind::Real:
      s.*std::get<float ConversionSettings::*>(row.field) = parseReal(text);
      break;
    case SettingKind::Date:
      s.*std::get<DateValue ConversionSettings::*>(row.field) = parseLenientInteger(text);
      break;
    case SettingKind::Text:
      s.*std::get<std::string ConversionSettings::*>(row.field) = std::string(text);
      break;
    case SettingKind::TrimmedText:
      s.*std::get<std::string ConversionSettings::*>(row.field) = std::string(trimBlanks(text));
      break;
  }
}

std::string settingToText(const ConversionSettings& s, const SettingDescriptor& row) {
  switch (row.kind) {
    case SettingKind::Int:
      return std::to_string(s.*std::get<int ConversionSettings::*>(row.field));
    case SettingKind::Small:
    case SettingKind::Flag:
      return std::to_string(s.*std::get<std::int8_t ConversionSettings::*>(row.field));
    case SettingKind::Real:
      return formatReal(s.*std::get<float ConversionSettings::*>(row.field));
    case SettingKind::Date:
      return std::to_string(s.*std::get<DateValue ConversionSettings::*>(row.field));
    case SettingKind::Text:
    case SettingKind::TrimmedText:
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

void applyDefaults(bool consoleMode) {
  ConversionSettings& s = settings();
  for (const SettingDescriptor& row : settingTable())
    setSettingFromText(s, row, defaultTextOf(row, consoleMode, false));
}

}  // namespace tarvex
