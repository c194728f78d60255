#include "ui/preferences/setting_values.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

#include "core/text.h"
#include "i18n/catalogue.h"

namespace tarvex {

namespace {

struct NamedColour {
  std::string_view key;
  int colour;  // R + 256 G + 65536 B
};

constexpr int rgb(int r, int g, int b) { return r + 256 * g + 65536 * b; }

// clang-format off
constexpr NamedColour kNamedColours[] = {
  {"Black",  rgb(0x00, 0x00, 0x00)}, {"Silver",  rgb(0xC0, 0xC0, 0xC0)}, {"Gray",   rgb(0x80, 0x80, 0x80)},
  {"White",  rgb(0xFF, 0xFF, 0xFF)}, {"Maroon",  rgb(0x80, 0x00, 0x00)}, {"Red",    rgb(0xFF, 0x00, 0x00)},
  {"Purple", rgb(0x80, 0x00, 0x80)}, {"Fuchsia", rgb(0xFF, 0x00, 0xFF)}, {"Green",  rgb(0x00, 0x80, 0x00)},
  {"Lime",   rgb(0x00, 0xFF, 0x00)}, {"Olive",   rgb(0x80, 0x80, 0x00)}, {"Yellow", rgb(0xFF, 0xFF, 0x00)},
  {"Navy",   rgb(0x00, 0x00, 0x80)}, {"Blue",    rgb(0x00, 0x00, 0xFF)}, {"Teal",   rgb(0x00, 0x80, 0x80)},
  {"Aqua",   rgb(0x00, 0xFF, 0xFF)}, {"Orange",  rgb(0xFF, 0x80, 0x00)}, {"Brown",  rgb(0x80, 0x40, 0x00)},
  {"Violet", rgb(0x80, 0x00, 0xFF)},
};

struct PictureType {
  std::string_view description;
  std::string_view patterns;  // ";"-separated
};
constexpr PictureType kPictureTypes[] = {
  {"Portable Network Graphics", "*.png"},
  {"Windows or OS/2 Bitmap",    "*.bmp;*.rle;*.dib"},
  {"JPEG File",                 "*.jpg;*.jpeg;*.jpe;*.jif"},
};
// clang-format on

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// "*.a;*.b" in the chooser's form "*.a *.b".
std::string spaced(std::string_view patterns) {
  std::string out(patterns);
  for (char& c : out)
    if (c == ';') c = ' ';
  return out;
}

}  // namespace

bool hasField(const SettingField& field) {
  return std::visit([](auto member) { return member != nullptr; }, field);
}

std::string* textField(ConversionSettings& s, const SettingField& field) {
  auto* member = std::get_if<std::string ConversionSettings::*>(&field);
  return member && *member ? &(s.**member) : nullptr;
}

std::string cleanStoredText(std::string_view text) {
  // The breaks go first, so that a space before a pasted line break counts as trailing.
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\t' && c != '\r' && c != '\n') out += c;
  const size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

int colourFromHex(std::string_view text) {
  if (text.size() != 6) return 0;
  auto pair = [&](size_t at) { return hexDigit(text[at]) * 16 + hexDigit(text[at + 1]); };
  return rgb(pair(0), pair(2), pair(4));
}

std::string hexFromColour(int colour) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const int parts[] = {colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF};
  std::string out;
  for (int part : parts) {
    out += kDigits[part >> 4];
    out += kDigits[part & 0xF];
  }
  return out;
}

std::string_view colourNameKey(int colour) {
  for (const NamedColour& named : kNamedColours)
    if (named.colour == colour) return named.key;
  return {};
}

std::string colourItemText(int colour) {
  std::string_view key = colourNameKey(colour);
  if (!key.empty()) return LookupText("Preferences", key);
  return LookupText("Preferences", "Color") + " #" + hexFromColour(colour);
}

void deriveColourCorrection(ConversionSettings& s) {
  s.doImageColorCorrection =
      s.imageBrightness != 0 || s.imageContrast != 0 || s.imageGamma != 1.0f || s.imageInvert != 0 ? 1 : 0;
}

int rebuildRequestFor(const ConversionSettings& s, int size, std::string_view themeKey, int current) {
  int request = current;
  if (size != s.uiSize) request = 2;
  if (themeKey != s.uiTheme) request = 1;
  return request;
}

std::string watermarkPictureFilter() {
  std::string all;
  for (const PictureType& type : kPictureTypes) all += (all.empty() ? "" : " ") + spaced(type.patterns);
  std::string filter = LookupText("Dialog", "All Supported Files") + " (" + all + ")";
  for (const PictureType& type : kPictureTypes)
    filter += ";;" + std::string(type.description) + " (" + spaced(type.patterns) + ")";
  // "*" rather than "*.*": on this system a file name need not have a dot.
  return filter + ";;" + LookupText("Dialog", "All Files") + " (*)";
}

std::int64_t typedInteger(std::string_view text) { return parseLenientInteger(text); }

double typedReal(std::string_view text) {
  text = trimBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return std::isfinite(value) ? value : 0;
}

}  // namespace tarvex
