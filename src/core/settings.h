// The settings record of every conversion option and program preference, the
// run-time application state, and the descriptor table that names each field.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/date.h"

namespace tarvex {

using Flag = std::int8_t;     // 0 or 1
using Small = std::int8_t;    // an enumeration value, -128..127

// The values of the enumerated settings a conversion acts on, in the order of
// their choice tables (the descriptor table builds each table from these).
enum class RotationType : Small { Simple, Advanced };
enum class SizeUnit : Small { Pixels, Percent };
enum class ResizeType : Small { AllImages, LargeImages };
enum class ResizeAlgorithm : Small { Box, Bilinear, Bspline, Bicubic, CatmullRom, Lanczos };
enum class FrameType : Small { None, Solid };
enum class WatermarkType : Small { None, Text, Image };
enum class FontStyle : Small { Regular, Bold, Italic, BoldItalic };
enum class FontEffect : Small { None, Underline, Strikeout };
enum class TextAlignment : Small { Left, Center, Right };
enum class MarkBoundary : Small { Image, Frame };
enum class FileTimestamp : Small { Current, Original, Custom };
// --exists: what to do when the output path is taken by a file already.
// Update writes over an output only when the input is newer (make's rule).
enum class ExistsPolicy : Small { Overwrite, Skip, Rename, Update, Fail };
enum class UpdateRange : int { EveryDay, EveryWeek, EveryMonth, Every3Months, Every6Months, Never };
enum class FolderHistory : Small { CleanOnExit, KeepFolders };

// Every option that shapes a conversion, and the preferences stored beside them.
// Field names follow the preferences keys; comments give the key where the
// name alone would be ambiguous.
struct ConversionSettings {
  // General
  int cfg = 0;                       // "CFG", layout version of the preferences file
  std::string language;
  int updateRange = 0;
  DateValue updateDate = 0;
  Flag saveWindowPosition = 0;
  // Window
  Flag isMaximized = 0;
  int width = 0;                     // main window inner width
  int height = 0;                    // main window inner height
  int x = 0;
  int y = 0;
  int previewWidth = 0;              // the Preview window's; 0 until it was first closed
  int previewHeight = 0;
  int previewX = 0;
  int previewY = 0;
  // Interface
  std::string uiTheme;
  int uiSize = 0;
  // Input
  std::string inputFormat;           // Input "Format"
  int ddsLoadAs = 0;
  int gifFrameLoading = 0;
  int icoFrameLoading = 0;
  int tiffFrameLoading = 0;
  int rawLoadAs = 0;
  int rawHeaderSize = 0;
  int rawImageWidth = 0;
  int rawImageHeight = 0;
  int rawToneMapping = 0;
  // Output
  std::string outputFormat;          // Output "Format"
  int bmpBpp = 0, ddsBpp = 0, exrBpp = 0, gifBpp = 0, hdrBpp = 0, icoBpp = 0;
  int j2kBpp = 0, jngBpp = 0, jp2Bpp = 0, jpgBpp = 0, jxrBpp = 0, pbmBpp = 0;
  int pcxBpp = 0, pfmBpp = 0, pgmBpp = 0, pngBpp = 0, ppmBpp = 0, psdBpp = 0;
  int tgaBpp = 0, tiffBpp = 0, wbmpBpp = 0, webpBpp = 0, xpmBpp = 0;
  int bmpCompression = 0;
  int bmpColorTable = 0;
  int exrCompression = 0;
  int jpgQuality = 0;
  int jpgChroma = 0;
  int jpgSaveAs = 0;
  int pngCompression = 0;
  Flag pngInterlaced = 0;
  int tgaCompression = 0;
  int tiffCompression = 0;
  int tiffColorModel = 0;
  // Transform
  Flag doImageRotation = 0;
  Small imageRotationType = 0;
  int imageRotation = 0;             // Transform "Image Rotation", degrees
  std::string imageRotationBackColor;
  Flag doImageResize = 0;
  int imageWidth = 0;
  Small imageWidthUnit = 0;
  int imageHeight = 0;
  Small imageHeightUnit = 0;
  Flag keepAspectRatio = 0;
  Small imageResizeType = 0;
  Small imageResizeAlgorithm = 0;
  Flag doImageFlipHorizontal = 0;
  Flag doImageFlipVertical = 0;
  // Adjustment
  Flag doImageColorCorrection = 0;
  int imageBrightness = 0;
  int imageContrast = 0;
  float imageGamma = 0;
  Flag imageInvert = 0;
  Flag doImageGreyscale = 0;
  Flag doImageThreshold = 0;
  int imageThreshold = 0;
  // Frame
  Small doFrame = 0;
  int solidLeft = 0, solidRight = 0, solidTop = 0, solidBottom = 0;
  std::string solidLeftColor, solidRightColor, solidTopColor, solidBottomColor;
  int solidOpacity = 0;
  // Watermark
  Small doWatermark = 0;
  std::string text;
  std::string fonts;
  std::string font;
  int fontSize = 0;
  int fontLeading = 0;
  std::string fontColors;
  std::string fontColor;
  Small fontStyle = 0;
  Small fontEffect = 0;
  Flag textAntialiasing = 0;
  Small textAlignment = 0;
  int textPadding = 0;
  int textOpacity = 0;
  std::string backColors;
  std::string backColor;
  int backOpacity = 0;
  Small textBoundary = 0;
  Small textPosition = 0;
  int textXOffset = 0, textYOffset = 0;
  int textRotation = 0;
  Small textSize = 0;
  int textScale = 0;
  std::string image;
  Flag imageGreyscale = 0;
  int imageOpacity = 0;
  Small imageBoundary = 0;
  Small imagePosition = 0;
  int imageXOffset = 0, imageYOffset = 0;
  int watermarkImageRotation = 0;    // Watermark "Image Rotation", degrees
  Small imageSize = 0;
  int imageScale = 0;
  // Advanced
  std::string filenameMask;
  Small fileTimestamp = 0;
  DateValue customTimestamp = 0;
  Flag outFoldersHistory = 0;
  Small outFoldersNumber = 0;
  Flag keepSubfolders = 0;
  Small existsPolicy = 0;            // an ExistsPolicy
  Flag fsync = 0;                    // each save is on the disk before it takes its name (--fsync)
  // File, Privacy
  std::string recentOutFolders;      // tab-separated, most recent first
  std::string recentFiles;
  Flag cleanRecentFiles = 0;

  // The enumerated fields read as their typed values (a stored number no
  // choice has stays as it is and matches no named value).
  RotationType rotationType() const { return RotationType(imageRotationType); }
  SizeUnit widthUnit() const { return SizeUnit(imageWidthUnit); }
  SizeUnit heightUnit() const { return SizeUnit(imageHeightUnit); }
  ResizeType resizeType() const { return ResizeType(imageResizeType); }
  ResizeAlgorithm resizeAlgorithm() const { return ResizeAlgorithm(imageResizeAlgorithm); }
  FrameType frameType() const { return FrameType(doFrame); }
  WatermarkType watermarkType() const { return WatermarkType(doWatermark); }
  FontStyle textFontStyle() const { return FontStyle(fontStyle); }
  FontEffect textFontEffect() const { return FontEffect(fontEffect); }
  TextAlignment alignment() const { return TextAlignment(textAlignment); }
  FileTimestamp timestamp() const { return FileTimestamp(fileTimestamp); }
  ExistsPolicy exists() const { return ExistsPolicy(existsPolicy); }
  UpdateRange updateInterval() const { return UpdateRange(updateRange); }
  FolderHistory folderHistory() const { return FolderHistory(outFoldersHistory); }
};

// The settings that place a watermark on the picture: the text and the
// picture watermark have one set each, alike in what they mean.
struct PlacementFields {
  Small ConversionSettings::*boundary;
  Small ConversionSettings::*position;
  int ConversionSettings::*xOffset;
  int ConversionSettings::*yOffset;
  int ConversionSettings::*rotation;  // degrees
  Small ConversionSettings::*size;
  int ConversionSettings::*scale;
};

inline constexpr PlacementFields kTextPlacement = {
    &ConversionSettings::textBoundary, &ConversionSettings::textPosition, &ConversionSettings::textXOffset,
    &ConversionSettings::textYOffset,  &ConversionSettings::textRotation, &ConversionSettings::textSize,
    &ConversionSettings::textScale};
inline constexpr PlacementFields kPicturePlacement = {
    &ConversionSettings::imageBoundary, &ConversionSettings::imagePosition,
    &ConversionSettings::imageXOffset,  &ConversionSettings::imageYOffset,
    &ConversionSettings::watermarkImageRotation, &ConversionSettings::imageSize,
    &ConversionSettings::imageScale};

// The placement of the watermark `s` draws: the text's for a text watermark,
// the picture's for any other.
inline const PlacementFields& placementFields(const ConversionSettings& s) {
  return s.watermarkType() == WatermarkType::Text ? kTextPlacement : kPicturePlacement;
}

// How a setting is stored and read back.
enum class SettingKind {
  Int,          // 32-bit decimal
  Small,        // read as int, cut to its low 8 bits
  Flag,         // 0 or 1
  Real,         // "%f"
  Date,         // DateValue in decimal
  Text,         // as it stands (leading blanks are dropped by the reader)
  TrimmedText,  // blanks removed at both ends after reading
  Colour,       // stored as TrimmedText; meant to be six hexadecimal digits RRGGBB
};

using SettingField =
    std::variant<int ConversionSettings::*, std::int8_t ConversionSettings::*,
                 float ConversionSettings::*, DateValue ConversionSettings::*,
                 std::string ConversionSettings::*>;

// Defaults that are not a fixed text.
enum class DefaultRule {
  Fixed,         // the text of the row
  Now,           // the current local date value
  CentreX,       // centreOnDesktopX(510, 100)
  CentreY,       // centreOnDesktopY(260, 100)
  FirstInput,    // first key of InputExtensions
  FirstOutput,   // first key of OutputExtensions
  KeepAspect,    // 1 in the desktop mode, 0 in the console mode
  Notice,        // the program's notice line
};

// One value of an enumerated setting: the number it stores and how each
// front end names it.
struct SettingChoice {
  int value;
  std::string_view word;        // console keyword in capitals; "" when the console has none
  std::string_view captionKey;  // item key in group "Preferences"; "" when the window does not offer it
  int libraryFlag = 0;          // the image library's save flag for it; 0 when it has none
};

// The values a numeric setting is meant to hold, both ends included. A range
// with low == high bounds nothing.
struct SettingRange {
  double low = 0;
  double high = 0;
  bool clampOnLoad = false;  // the preferences loader brings a value read into it
  constexpr bool bounded() const { return low < high; }
};

// Settings whose keywords are read across their siblings: a compression word of
// one format is read by another format's setting as its number.
enum class WordFamily : std::uint8_t { Own, Compression };

// One row of the descriptor table: where a setting lives, how it is stored,
// its two defaults (the one applied by applyDefaults and the one a preferences
// file that lacks the key gives it), the range of a number and the choices of
// an enumeration.
struct SettingDescriptor {
  std::string_view group;
  std::string_view key;
  SettingKind kind;
  SettingField field;
  DefaultRule rule;
  std::string_view defaultText;  // used with DefaultRule::Fixed
  std::string_view missingText;  // default for a missing key; empty = same as above
  SettingRange range = {};
  std::span<const SettingChoice> choices = {};  // in the order of their values
  WordFamily family = WordFamily::Own;
  SettingRange applied = {};  // the range the conversion brings a value into, when it does
};

// The descriptor table, in the order the preferences file reads its keys.
std::span<const SettingDescriptor> settingTable();

// Looks a row up by group and key (ASCII case-insensitive); nullptr if none.
const SettingDescriptor* findSetting(std::string_view group, std::string_view key);

// The row of the field `field` points to; nullptr for an unset pointer.
const SettingDescriptor* settingOf(const SettingField& field);

// The choice of `setting` that stores `value`; nullptr when none does.
const SettingChoice* findChoice(const SettingDescriptor& setting, std::int64_t value);

// The image library flag of the choice the field `field` holds; 0 when its
// value is no choice or the choice has no flag.
int choiceFlag(const ConversionSettings& s, const SettingField& field);

// The number a numeric field holds (a real one cut toward zero); 0 for a text
// field or an unset pointer.
std::int64_t settingNumber(const ConversionSettings& s, const SettingField& field);
// The value of a numeric field as a real; 0 for a text field or an unset pointer.
double settingReal(const ConversionSettings& s, const SettingField& field);
// Stores `value` in a numeric field, converted as the readers of the
// preferences and the command line convert it: an integer field keeps the low
// bits of its width. A text field or an unset pointer is left alone.
void setSettingNumber(ConversionSettings& s, const SettingField& field, std::int64_t value);
void setSettingReal(ConversionSettings& s, const SettingField& field, double value);

// True when the row's field holds a value inside the row's range (a real one
// compared at its own precision; NaN is outside); true when the row bounds nothing.
bool settingInRange(const ConversionSettings& s, const SettingDescriptor& row);
// Brings the row's field into the row's range (NaN becomes the low end).
void clampSetting(ConversionSettings& s, const SettingDescriptor& row);
// True when `text` is a colour as the conversion reads it: six hexadecimal digits.
bool isColourText(std::string_view text);

// A range as the messages write it: "1..100", "-100..100", "0.01..9.99".
std::string rangeText(const SettingRange& range);

// The program's notice line: the maker's name and years after a copyright sign.
extern const std::string_view kNoticeLine;
// The vendor's web address, shown by the console banner and the About window.
extern const std::string_view kVendorWebAddress;

// Sets every field of `s` to its default. consoleMode only decides Keep
// Aspect Ratio.
void applyDefaults(ConversionSettings& s, bool consoleMode);

// Sets one field from text the way its kind reads it (lenient integers, the
// real words "+Infinity", "-Infinity", "NaN", trimming). Used by the defaults
// and by the preferences loader.
void setSettingFromText(ConversionSettings& s, const SettingDescriptor& row, std::string_view text);

// The text a field is stored as: decimal integers, "%f" reals, texts as they are.
std::string settingToText(const ConversionSettings& s, const SettingDescriptor& row);

// Value of the default of a row as text (rules resolved now).
std::string defaultTextOf(const SettingDescriptor& row, bool consoleMode, bool missingKey);

// Run-time state that is never saved.
struct AppState {
  std::string programFolder;    // folder of the executable, ends in "/"
  std::string inputPath;        // input file of the current or last run
  std::string outputFolder;     // folder the conversion writes to
  std::string conversionType;   // console output format key (-c)
  std::string inputFormat;      // input format key of the run
  std::string baseInputFolder;  // base folder of the inputs; relative folders are below it
  bool inputGiven = false;      // -i was seen
  std::string runModeText;      // "", "T" (snapshot) or "DEBUG"
  int rebuildRequest = 0;       // 0 none, 1 full rebuild, 2 toolbar rebuild
  Small preferencesStartPage = 0;
};

}  // namespace tarvex
