#include "cli/options.h"

#include <charconv>
#include <climits>
#include <cstdio>

#include "cli/keywords.h"
#include "cli/notices.h"
#include "core/table_parts.h"
#include "core/text.h"

namespace tarvex {

namespace {

using S = ConversionSettings;
using V = ValueKind;
using A = OptionAction;
using B = OptionBlock;

// Row helpers: the value kind, the long name, the field and the debug label.
constexpr OptionRow row(ValueKind kind, std::string_view name, SettingField field, std::string_view label) {
  return {.name = name, .kind = kind, .field = field, .label = label};
}
constexpr OptionRow text(std::string_view name, SettingField field, std::string_view label = {}) {
  return row(V::Text, name, field, label);
}
constexpr OptionRow integer(std::string_view name, SettingField field, std::string_view label = {}) {
  return row(V::Integer, name, field, label);
}
constexpr OptionRow decimal(std::string_view name, SettingField field, std::string_view label = {}) {
  return row(V::Decimal, name, field, label);
}
// A keyword row: its words are the choices of the field's setting.
constexpr OptionRow keyword(std::string_view name, SettingField field, std::string_view label = {}) {
  return row(V::Keyword, name, field, label);
}
// A switch: its presence stores 1.
constexpr OptionRow flag(std::string_view name, SettingField field, std::string_view label = {}) {
  return row(V::Flag, name, field, label);
}
// A switch whose presence stores 0.
constexpr OptionRow clearingFlag(std::string_view name, SettingField field, std::string_view label = {}) {
  OptionRow cleared = flag(name, field, label);
  cleared.flagValue = 0;
  return cleared;
}
// A command-line option that acts on the run rather than on a setting.
constexpr OptionRow command(std::string_view name, std::string_view shortForm, ValueKind kind, OptionAction action) {
  return {.name = name, .shortForm = shortForm, .kind = kind, .action = action, .scope = kCommandLine};
}

// Options are applied in the order given; the table order is also the order in
// which a profile file's keys are tested and the per-format blocks are listed.
// The names of the options that place a watermark, one set for each kind.
struct PlacementNames {
  std::string_view boundary, position, xOffset, yOffset, rotation, size;
};
constexpr PlacementNames kTextNames = {"--WM-TEXT-BOUNDARY", "--WM-TEXT-POSITION", "--WM-TEXT-X-OFFSET",
                                       "--WM-TEXT-Y-OFFSET", "--WM-TEXT-ROTATION", "--WM-TEXT-SIZE"};
constexpr PlacementNames kPictureNames = {"--WM-IMAGE-BOUNDARY", "--WM-IMAGE-POSITION", "--WM-IMAGE-X-OFFSET",
                                          "--WM-IMAGE-Y-OFFSET", "--WM-IMAGE-ROTATION", "--WM-IMAGE-SIZE"};

// The rows of a watermark's placement: alike for the text and the picture but for their names.
constexpr std::array<OptionRow, 6> placementRows(const PlacementFields& f, const PlacementNames& n) {
  return {keyword(n.boundary, f.boundary, "Watermark boundary: "), keyword(n.position, f.position, "Watermark position: "),
          integer(n.xOffset, f.xOffset), integer(n.yOffset, f.yOffset),
          integer(n.rotation, f.rotation, "Watermark rotation: "), keyword(n.size, f.size, "Watermark size/mode: ")};
}

// clang-format off
constexpr OptionRow kHead[] = {
  command("--INPUT",                "-I", V::Text,   A::Input),
  command("--OUTPUT",               "-O", V::Text,   A::Output),
  command("--CONVERSION",           "-C", V::Text,   A::Conversion),
  keyword("--DDS-LOAD-AS",           &S::ddsLoadAs,             "DDS Load As: ").input("dds"),
  keyword("--GIF-FRAME-LOADING",     &S::gifFrameLoading,       "GIF Frame Loading: ").input("gif"),
  keyword("--ICO-FRAME-LOADING",     &S::icoFrameLoading,       "ICO Frame Loading: ").input("ico"),
  keyword("--RAW-LOAD-AS",           &S::rawLoadAs,             "RAW Load As: ").input("raw"),
  integer("--RAW-HEADER-SIZE",       &S::rawHeaderSize,         "RAW Header Size: ").input("raw"),
  integer("--RAW-WIDTH",             &S::rawImageWidth,         "RAW Image Width: ").input("raw"),
  integer("--RAW-HEIGHT",            &S::rawImageHeight,        "RAW Image Height: ").input("raw"),
  keyword("--RAW-TONE-MAPPING",      &S::rawToneMapping,        "RAW Tone Mapping: ").input("raw"),
  keyword("--TIFF-FRAME-LOADING",    &S::tiffFrameLoading,      "TIFF Frame Loading: ").input("tiff"),
  integer("--BMP-BPP",               &S::bmpBpp,                "BMP BPP: ").output("bmp"),
  keyword("--BMP-COMPRESSION",       &S::bmpCompression,        "BMP Compression: ").output("bmp"),
  keyword("--BMP-COLOR-TABLE",       &S::bmpColorTable,         "BMP Color Table: ").output("bmp"),
  integer("--DDS-BPP",               &S::ddsBpp,                "DDS BPP: ").output("dds"),
  integer("--EXR-BPP",               &S::exrBpp,                "EXR BPP: ").output("exr"),
  keyword("--EXR-COMPRESSION",       &S::exrCompression,        "EXR Compression: ").output("exr"),
  integer("--GIF-BPP",               &S::gifBpp,                "GIF BPP: ").output("gif"),
  integer("--HDR-BPP",               &S::hdrBpp,                "HDR BPP: ").output("hdr"),
  integer("--ICO-BPP",               &S::icoBpp,                "ICO BPP: ").output("ico"),
  integer("--J2K-BPP",               &S::j2kBpp,                "J2K BPP: ").output("j2k"),
  integer("--JNG-BPP",               &S::jngBpp,                "JNG BPP: ").output("jng"),
  integer("--JP2-BPP",               &S::jp2Bpp,                "JP2 BPP: ").output("jp2"),
  integer("--JPG-BPP",               &S::jpgBpp,                "JPG BPP: ").output("jpg"),
  integer("--JPG-QUALITY",           &S::jpgQuality,            "JPG Quality: ").output("jpg"),
  keyword("--JPG-CHROMA",            &S::jpgChroma,             "JPG Chroma Subsampling: ").output("jpg"),
  keyword("--JPG-SAVE-AS",           &S::jpgSaveAs,             "JPG Save As: ").output("jpg"),
  integer("--JXR-BPP",               &S::jxrBpp,                "JXR BPP: ").output("jxr"),
  integer("--PBM-BPP",               &S::pbmBpp,                "PBM BPP: ").output("pbm"),
  integer("--PCX-BPP",               &S::pcxBpp,                "PCX BPP: ").output("pcx"),
  integer("--PFM-BPP",               &S::pfmBpp,                "PFM BPP: ").output("pfm"),
  integer("--PGM-BPP",               &S::pgmBpp,                "PGM BPP: ").output("pgm"),
  integer("--PNG-BPP",               &S::pngBpp,                "PNG BPP: ").output("png"),
  keyword("--PNG-COMPRESSION",       &S::pngCompression,        "PNG Compression: ").output("png"),
  flag("--PNG-INTERLACED",           &S::pngInterlaced,         "PNG Interlaced: ").output("png"),
  integer("--PPM-BPP",               &S::ppmBpp,                "PPM BPP: ").output("ppm"),
  integer("--PSD-BPP",               &S::psdBpp,                "PSD BPP: ").output("psd"),
  integer("--TGA-BPP",               &S::tgaBpp,                "TGA BPP: ").output("tga"),
  keyword("--TGA-COMPRESSION",       &S::tgaCompression,        "TGA Compression: ").output("tga"),
  integer("--TIFF-BPP",              &S::tiffBpp,               "TIFF BPP: ").output("tiff"),
  keyword("--TIFF-COMPRESSION",      &S::tiffCompression,       "TIFF Compression: ").output("tiff"),
  keyword("--TIFF-COLOR-MODEL",      &S::tiffColorModel,        "TIFF Color Model: ").output("tiff"),
  integer("--WBMP-BPP",              &S::wbmpBpp,               "WBMP BPP: ").output("wbmp"),
  integer("--WEBP-BPP",              &S::webpBpp,               "WEBP BPP: ").output("webp"),
  integer("--XPM-BPP",               &S::xpmBpp,                "XPM BPP: ").output("xpm"),
  keyword("--ROTATION-TYPE",         &S::imageRotationType,     "Image Rotation Type: "),
  integer("--ROTATION",              &S::imageRotation,         "Image Rotation: ").sets(&S::doImageRotation),
  text("--ROTATION-BACK-COLOR",      &S::imageRotationBackColor,"Image Rotation Back Color: "),
  integer("--WIDTH",                 &S::imageWidth,            "Width: ").sets(&S::doImageResize),
  keyword("--WIDTH-UNIT",            &S::imageWidthUnit),
  integer("--HEIGHT",                &S::imageHeight,           "Height: ").sets(&S::doImageResize),
  keyword("--HEIGHT-UNIT",           &S::imageHeightUnit),
  flag("--KEEP-ASPECT-RATIO",        &S::keepAspectRatio,       "Keep Aspect Ratio: "),
  keyword("--RESIZE-TYPE",           &S::imageResizeType,       "Image Resize Type: "),
  keyword("--RESIZE-ALGORITHM",      &S::imageResizeAlgorithm,  "Image Resize Algorithm: "),
  flag("--FLIP-HORIZONTAL",          &S::doImageFlipHorizontal, "Flip Horizontal: "),
  flag("--FLIP-VERTICAL",            &S::doImageFlipVertical,   "Flip Vertical: "),
  integer("--BRIGHTNESS",            &S::imageBrightness,       "Brightness: ").sets(&S::doImageColorCorrection),
  integer("--CONTRAST",              &S::imageContrast,         "Contrast: ").sets(&S::doImageColorCorrection),
  decimal("--GAMMA",                 &S::imageGamma,            "Gamma: ").sets(&S::doImageColorCorrection),
  flag("--INVERT",                   &S::imageInvert,           "Invert: ").sets(&S::doImageColorCorrection),
  flag("--GREYSCALE",                &S::doImageGreyscale,      "Greyscale: "),
  integer("--THRESHOLD",             &S::imageThreshold,        "Image Threshold: ").sets(&S::doImageThreshold),
  integer("--FR-SOLID-LEFT",         &S::solidLeft,             "Frame left: ").sets(&S::doFrame, FrameType::Solid),
  integer("--FR-SOLID-RIGHT",        &S::solidRight,            "Frame right: ").sets(&S::doFrame, FrameType::Solid),
  integer("--FR-SOLID-TOP",          &S::solidTop,              "Frame top: ").sets(&S::doFrame, FrameType::Solid),
  integer("--FR-SOLID-BOTTOM",       &S::solidBottom,           "Frame bottom: ").sets(&S::doFrame, FrameType::Solid),
  text("--FR-SOLID-LEFT-COLOR",      &S::solidLeftColor,        "Frame left color: "),
  text("--FR-SOLID-RIGHT-COLOR",     &S::solidRightColor,       "Frame right color: "),
  text("--FR-SOLID-TOP-COLOR",       &S::solidTopColor,         "Frame top color: "),
  text("--FR-SOLID-BOTTOM-COLOR",    &S::solidBottomColor,      "Frame bottom color: "),
  integer("--FR-SOLID-OPACITY",      &S::solidOpacity,          "Frame opacity: "),
  integer("--WM-SOLID-OPACITY",      &S::solidOpacity).onlyIn(kProfileFile),
  text("--WM-TEXT",                  &S::text,                  "Watermark text: ").sets(&S::doWatermark, WatermarkType::Text),
  text("--WM-FONT",                  &S::font,                  "Watermark font: "),
  integer("--WM-FONT-SIZE",          &S::fontSize,              "Watermark font size: "),
  integer("--WM-FONT-LEADING",       &S::fontLeading,           "Watermark font leading: "),
  text("--WM-FONT-COLOR",            &S::fontColor,             "Watermark font color: "),
  keyword("--WM-FONT-STYLE",         &S::fontStyle,             "Watermark font style: "),
  keyword("--WM-FONT-EFFECT",        &S::fontEffect,            "Watermark font effect: "),
  flag("--WM-TEXT-ANTIALIASING",     &S::textAntialiasing,      "Watermark text antialiasing: "),
  keyword("--WM-TEXT-ALIGNMENT",     &S::textAlignment,         "Watermark text alignment: "),
  integer("--WM-TEXT-PADDING",       &S::textPadding,           "Watermark text padding: "),
  integer("--WM-TEXT-OPACITY",       &S::textOpacity,           "Watermark text opacity: "),
  text("--WM-BACK-COLOR",            &S::backColor,             "Watermark background color: "),
  integer("--WM-BACK-OPACITY",       &S::backOpacity,           "Watermark background opacity: "),
};
constexpr OptionRow kPictureOwn[] = {
  text("--WM-IMAGE",                 &S::image,                 "Watermark image: ").sets(&S::doWatermark, WatermarkType::Image),
  flag("--WM-IMAGE-GREYSCALE",       &S::imageGreyscale,        "Watermark greyscale: "),
  integer("--WM-IMAGE-OPACITY",      &S::imageOpacity,          "Watermark opacity: "),
};
constexpr OptionRow kTail[] = {
  text("--FILENAME-MASK",            &S::filenameMask,          "Filename Mask: "),
  keyword("--FILE-TIMESTAMP",        &S::fileTimestamp,         "File Timestamp: "),
  integer("--FILE-TIMESTAMP-CUSTOM", &S::customTimestamp,       "Custom Timestamp: "),
  clearingFlag("--NO-SUBFOLDERS",    &S::keepSubfolders,        "Keep Subfolders: "),
  command("--EXISTS",               "",   V::Text,   A::Exists),
  flag("--FSYNC",                    &S::fsync),
  command("--FILES-FROM",           "",   V::Text,   A::FilesFrom),
  command("--FILES0-FROM",          "",   V::Text,   A::Files0From),
  command("--JOBS",                 "-J", V::Text,   A::Jobs),
  command("--MAX-MEMORY",           "",   V::Text,   A::MaxMemory),
  command("--PROGRESS",             "",   V::Text,   A::Progress),
  command("--JSON",                 "",   V::Flag,   A::Json),
  command("--DRY-RUN",              "",   V::Flag,   A::DryRun),
  command("--JOBLOG",               "",   V::Text,   A::Joblog),
  command("--SHARD",                "",   V::Text,   A::Shard),
  command("--WATCH",                "",   V::Flag,   A::Watch),
  command("--PROFILE",              "",   V::Text,   A::Profile),
  command("--DEBUG",                "-D", V::Flag,   A::Debug),
  command("--QUIET",                "-Q", V::Flag,   A::Quiet),
  command("--PAUSE",                "-P", V::Flag,   A::Pause),
};

struct FirstCommandRow {
  std::string_view key;
  FirstCommand command;
};

const FirstCommandRow kFirstCommands[] = {
  {"-H", FirstCommand::Help},    {"-?", FirstCommand::Help},      {"--HELP", FirstCommand::Help},
  {"-V", FirstCommand::Version}, {"--VERSION", FirstCommand::Version},
  {"-U", FirstCommand::Uninstall}, {"-T", FirstCommand::Snapshot},
};
// clang-format on

constexpr auto kOptions = joinedParts(std::to_array(kHead), placementRows(kTextPlacement, kTextNames),
                                      std::to_array(kPictureOwn), placementRows(kPicturePlacement, kPictureNames),
                                      std::to_array(kTail));

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// What the integer reading took: the value, whether it met digits, and where it stopped.
struct IntegerScan {
  std::int64_t value = 0;
  bool digits = false;
  size_t end = 0;
};

IntegerScan scanInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') base = 16, ++i;
  else if (i < text.size() && text[i] == '%') base = 2, ++i;
  // Saturate rather than overflow on absurd input.
  constexpr std::int64_t kLimit = (std::int64_t{1} << 62) / 16;
  IntegerScan scan;
  for (; i < text.size() && digitValue(text[i]) < base; ++i) {
    scan.digits = true;
    if (scan.value < kLimit) scan.value = scan.value * base + digitValue(text[i]);
  }
  if (negative) scan.value = -scan.value;
  scan.end = i;
  return scan;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// An option key without its dashes and without what follows an "=".
std::string_view bareName(std::string_view key) {
  key = key.substr(0, key.find('='));
  while (key.starts_with('-')) key.remove_prefix(1);
  return key;
}

std::string keywordNote(const OptionRow& row, std::string_view given, const ConversionSettings& s) {
  const std::string stored = optionValueText(row, s);
  if (toUpperAscii(given) == stored) return {};
  const SettingDescriptor* setting = optionSetting(row);
  if (!setting) return {};
  const std::string used = stored.empty() ? "the value " + std::to_string(settingNumber(s, row.field)) : stored;
  const std::string what = isKeyword(given, *setting)
                               ? quoted(given) + " is not a " + std::string(row.formatKey) + " method"
                               : "unknown keyword " + quoted(given);
  return what + "; " + used + " is used instead (accepted: " + joinWords(keywordWords(*setting), ", ") + ")";
}

std::string integerNote(std::string_view value, std::string_view given, const std::string& stored) {
  const IntegerScan scan = scanInteger(value);
  if (!scan.digits) return quoted(given) + " is not a number; 0 is used";
  if (!trimBlanks(value.substr(scan.end)).empty()) return quoted(given) + " is read as " + stored;
  if (std::to_string(scan.value) != stored) return quoted(given) + " is out of range; " + stored + " is used";
  return {};
}

// A number the conversion brings into its setting's applied range (an integer row's).
std::string appliedRangeNote(const OptionRow& row, std::string_view given, const ConversionSettings& s) {
  const SettingDescriptor* setting = optionSetting(row);
  if (!setting || !setting->applied.bounded()) return {};
  const SettingRange& range = setting->applied;
  const double value = settingReal(s, row.field);
  if (value >= range.low && value <= range.high) return {};
  const auto used = static_cast<long long>(value < range.low ? range.low : range.high);
  return quoted(given) + " is outside " + rangeText(range) + "; " + std::to_string(used) + " is used";
}

// A colour the conversion cannot read, which it draws in black.
std::string colourNote(const OptionRow& row, std::string_view given, const ConversionSettings& s) {
  const SettingDescriptor* setting = optionSetting(row);
  if (!setting || setting->kind != SettingKind::Colour || isColourText(optionValueText(row, s))) return {};
  return quoted(given) + " is not a colour of six hexadecimal digits RRGGBB; 000000 (black) is used";
}

std::string decimalNote(std::string_view given, const std::string& stored) {
  std::string_view text = given;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  float value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc() && end == text.data() + text.size()) return {};
  return quoted(given) + " is read as " + stored;
}

}  // namespace

std::span<const OptionRow> optionTable() { return kOptions; }

FirstCommand firstCommand(std::string_view key) {
  for (const FirstCommandRow& row : kFirstCommands)
    if (row.key == key) return row.command;
  return FirstCommand::None;
}

std::string nearestOption(std::string_view key, OptionScope scope) {
  const std::string_view typed = bareName(key);
  if (typed.empty()) return {};
  std::vector<std::string_view> names;
  for (const OptionRow& row : kOptions) {
    if (!(row.scope & scope)) continue;
    names.push_back(row.name);
    if (scope == kCommandLine && !row.shortForm.empty()) names.push_back(row.shortForm);
  }
  if (scope == kCommandLine)
    for (const FirstCommandRow& row : kFirstCommands) names.push_back(row.key);
  std::string_view nearest, container;
  int distance = INT_MAX, containing = 0;
  for (std::string_view name : names) {
    const std::string_view bare = bareName(name);
    if (int d = editDistance(typed, bare); d < distance) nearest = name, distance = d;
    // "--quality" is far from "--jpg-quality" by letters but plainly a part of it.
    if (typed.size() >= 4 && bare.find(typed) != std::string_view::npos) ++containing, container = name;
  }
  if (distance * 3 > static_cast<int>(typed.size())) nearest = containing == 1 ? container : "";
  return toLowerAscii(nearest);
}

const OptionRow* findOption(std::string_view key, OptionScope scope) {
  for (const OptionRow& row : kOptions) {
    if (!(row.scope & scope)) continue;
    if (row.name == key || (scope == kCommandLine && !row.shortForm.empty() && row.shortForm == key)) return &row;
  }
  return nullptr;
}

std::int64_t parseOptionInteger(std::string_view text) { return scanInteger(text).value; }

float parseOptionDecimal(std::string_view text) {
  text = trimBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  float value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

const SettingDescriptor* optionSetting(const OptionRow& row) { return settingOf(row.field); }

void applyOptionValue(const OptionRow& row, std::string_view value, ConversionSettings& s) {
  switch (row.kind) {
    case ValueKind::Text:
      if (auto member = std::get_if<std::string S::*>(&row.field)) s.**member = std::string(value);
      // "#00FF00" is how colours are often written; the "#" says nothing more.
      if (const SettingDescriptor* setting = optionSetting(row); setting && setting->kind == SettingKind::Colour) {
        std::string& colour = s.*std::get<std::string S::*>(row.field);
        if (colour.starts_with('#')) colour.erase(0, 1);
      }
      break;
    case ValueKind::Integer:
      setSettingNumber(s, row.field, parseOptionInteger(value));
      break;
    case ValueKind::Decimal:
      setSettingReal(s, row.field, parseOptionDecimal(value));
      break;
    case ValueKind::Keyword:
      if (const SettingDescriptor* setting = optionSetting(row))
        setSettingNumber(s, row.field, keywordValue(trimBlanks(value), *setting));
      break;
    case ValueKind::Flag:
      setSettingNumber(s, row.field, row.flagValue);
      break;
  }
  if (row.alsoSets) s.*row.alsoSets = row.alsoValue;
}

std::string optionValueNote(const OptionRow& row, std::string_view value, const ConversionSettings& s) {
  const std::string_view given = trimBlanks(value);
  switch (row.kind) {
    case ValueKind::Flag:
      if (given.empty() || given == "1") return {};
      return "takes no value; " + quoted(given) + " is ignored";
    case ValueKind::Keyword: return keywordNote(row, given, s);
    case ValueKind::Integer: {
      const std::string note = integerNote(value, given, optionValueText(row, s));
      return note.empty() ? appliedRangeNote(row, given, s) : note;
    }
    case ValueKind::Decimal: return decimalNote(given, optionValueText(row, s));
    case ValueKind::Text: return colourNote(row, given, s);
  }
  return {};
}

std::string optionValueText(const OptionRow& row, const ConversionSettings& s) {
  if (auto member = std::get_if<std::string S::*>(&row.field)) return s.**member;
  if (row.kind == ValueKind::Keyword) return keywordOf(s, row.field);
  if (row.kind == ValueKind::Decimal) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", settingReal(s, row.field));
    return buffer;
  }
  return std::to_string(settingNumber(s, row.field));
}

}  // namespace tarvex
