#include "cli/options.h"

#include <charconv>
#include <climits>
#include <cstdio>

#include "cli/keywords.h"
#include "cli/notices.h"
#include "core/text.h"

namespace tarvex {

namespace {

using S = ConversionSettings;
using V = ValueKind;
using A = OptionAction;
using B = OptionBlock;

// Options are applied in the order given; the table order is also the order in
// which a profile file's keys are tested and the per-format blocks are listed.
// clang-format off
const OptionRow kOptions[] = {
  {"--INPUT",                 "-I", V::Text,    -1, {},                           1, A::Input,     nullptr,                     0, kCommandLine, B::None,  "",     ""},
  {"--OUTPUT",                "-O", V::Text,    -1, {},                           1, A::Output,    nullptr,                     0, kCommandLine, B::None,  "",     ""},
  {"--CONVERSION",            "-C", V::Text,    -1, {},                           1, A::Conversion, nullptr,                     0, kCommandLine, B::None,  "",     ""},
  {"--DDS-LOAD-AS",           "",   V::Keyword,  0, &S::ddsLoadAs,                1, A::Setting,   nullptr,                     0, kEverywhere, B::Input, "dds",  "DDS Load As: "},
  {"--GIF-FRAME-LOADING",     "",   V::Keyword,  2, &S::gifFrameLoading,          1, A::Setting,   nullptr,                     0, kEverywhere, B::Input, "gif",  "GIF Frame Loading: "},
  {"--ICO-FRAME-LOADING",     "",   V::Keyword,  2, &S::icoFrameLoading,          1, A::Setting,   nullptr,                     0, kEverywhere, B::Input, "ico",  "ICO Frame Loading: "},
  {"--RAW-LOAD-AS",           "",   V::Keyword,  1, &S::rawLoadAs,                1, A::Setting,   nullptr,                     0, kEverywhere, B::Input, "raw",  "RAW Load As: "},
  {"--RAW-HEADER-SIZE",       "",   V::Integer, -1, &S::rawHeaderSize,            1, A::Setting,   nullptr,                     0, kEverywhere, B::Input, "raw",  "RAW Header Size: "},
  {"--RAW-WIDTH",             "",   V::Integer, -1, &S::rawImageWidth,            1, A::Setting,   nullptr,                     0, kEverywhere, B::Input, "raw",  "RAW Image Width: "},
  {"--RAW-HEIGHT",            "",   V::Integer, -1, &S::rawImageHeight,           1, A::Setting,   nullptr,                     0, kEverywhere, B::Input, "raw",  "RAW Image Height: "},
  {"--RAW-TONE-MAPPING",      "",   V::Keyword,  3, &S::rawToneMapping,           1, A::Setting,   nullptr,                     0, kEverywhere, B::Input, "raw",  "RAW Tone Mapping: "},
  {"--TIFF-FRAME-LOADING",    "",   V::Keyword,  2, &S::tiffFrameLoading,         1, A::Setting,   nullptr,                     0, kEverywhere, B::Input, "tiff", "TIFF Frame Loading: "},
  {"--BMP-BPP",               "",   V::Integer, -1, &S::bmpBpp,                   1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "bmp",  "BMP BPP: "},
  {"--BMP-COMPRESSION",       "",   V::Keyword,  4, &S::bmpCompression,           1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "bmp",  "BMP Compression: "},
  {"--BMP-COLOR-TABLE",       "",   V::Keyword,  5, &S::bmpColorTable,            1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "bmp",  "BMP Color Table: "},
  {"--DDS-BPP",               "",   V::Integer, -1, &S::ddsBpp,                   1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "dds",  "DDS BPP: "},
  {"--EXR-BPP",               "",   V::Integer, -1, &S::exrBpp,                   1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "exr",  "EXR BPP: "},
  {"--EXR-COMPRESSION",       "",   V::Keyword,  4, &S::exrCompression,           1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "exr",  "EXR Compression: "},
  {"--GIF-BPP",               "",   V::Integer, -1, &S::gifBpp,                   1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "gif",  "GIF BPP: "},
  {"--HDR-BPP",               "",   V::Integer, -1, &S::hdrBpp,                   1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "hdr",  "HDR BPP: "},
  {"--ICO-BPP",               "",   V::Integer, -1, &S::icoBpp,                   1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "ico",  "ICO BPP: "},
  {"--J2K-BPP",               "",   V::Integer, -1, &S::j2kBpp,                   1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "j2k",  "J2K BPP: "},
  {"--JNG-BPP",               "",   V::Integer, -1, &S::jngBpp,                   1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "jng",  "JNG BPP: "},
  {"--JP2-BPP",               "",   V::Integer, -1, &S::jp2Bpp,                   1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "jp2",  "JP2 BPP: "},
  {"--JPG-BPP",               "",   V::Integer, -1, &S::jpgBpp,                   1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "jpg",  "JPG BPP: "},
  {"--JPG-QUALITY",           "",   V::Integer, -1, &S::jpgQuality,               1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "jpg",  "JPG Quality: "},
  {"--JPG-CHROMA",            "",   V::Keyword,  7, &S::jpgChroma,                1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "jpg",  "JPG Chroma Subsampling: "},
  {"--JPG-SAVE-AS",           "",   V::Keyword,  8, &S::jpgSaveAs,                1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "jpg",  "JPG Save As: "},
  {"--JXR-BPP",               "",   V::Integer, -1, &S::jxrBpp,                   1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "jxr",  "JXR BPP: "},
  {"--PBM-BPP",               "",   V::Integer, -1, &S::pbmBpp,                   1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "pbm",  "PBM BPP: "},
  {"--PCX-BPP",               "",   V::Integer, -1, &S::pcxBpp,                   1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "pcx",  "PCX BPP: "},
  {"--PFM-BPP",               "",   V::Integer, -1, &S::pfmBpp,                   1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "pfm",  "PFM BPP: "},
  {"--PGM-BPP",               "",   V::Integer, -1, &S::pgmBpp,                   1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "pgm",  "PGM BPP: "},
  {"--PNG-BPP",               "",   V::Integer, -1, &S::pngBpp,                   1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "png",  "PNG BPP: "},
  {"--PNG-COMPRESSION",       "",   V::Keyword,  4, &S::pngCompression,           1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "png",  "PNG Compression: "},
  {"--PNG-INTERLACED",        "",   V::Flag,    -1, &S::pngInterlaced,            1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "png",  "PNG Interlaced: "},
  {"--PPM-BPP",               "",   V::Integer, -1, &S::ppmBpp,                   1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "ppm",  "PPM BPP: "},
  {"--PSD-BPP",               "",   V::Integer, -1, &S::psdBpp,                   1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "psd",  "PSD BPP: "},
  {"--TGA-BPP",               "",   V::Integer, -1, &S::tgaBpp,                   1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "tga",  "TGA BPP: "},
  {"--TGA-COMPRESSION",       "",   V::Keyword,  4, &S::tgaCompression,           1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "tga",  "TGA Compression: "},
  {"--TIFF-BPP",              "",   V::Integer, -1, &S::tiffBpp,                  1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "tiff", "TIFF BPP: "},
  {"--TIFF-COMPRESSION",      "",   V::Keyword,  4, &S::tiffCompression,          1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "tiff", "TIFF Compression: "},
  {"--TIFF-COLOR-MODEL",      "",   V::Keyword,  6, &S::tiffColorModel,           1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "tiff", "TIFF Color Model: "},
  {"--WBMP-BPP",              "",   V::Integer, -1, &S::wbmpBpp,                  1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "wbmp", "WBMP BPP: "},
  {"--WEBP-BPP",              "",   V::Integer, -1, &S::webpBpp,                  1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "webp", "WEBP BPP: "},
  {"--XPM-BPP",               "",   V::Integer, -1, &S::xpmBpp,                   1, A::Setting,   nullptr,                     0, kEverywhere, B::Output, "xpm",  "XPM BPP: "},
  {"--ROTATION-TYPE",         "",   V::Keyword,  9, &S::imageRotationType,        1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Image Rotation Type: "},
  {"--ROTATION",              "",   V::Integer, -1, &S::imageRotation,            1, A::Setting,   &S::doImageRotation,         1, kEverywhere, B::None,  "",     "Image Rotation: "},
  {"--ROTATION-BACK-COLOR",   "",   V::Text,    -1, &S::imageRotationBackColor,   1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Image Rotation Back Color: "},
  {"--WIDTH",                 "",   V::Integer, -1, &S::imageWidth,               1, A::Setting,   &S::doImageResize,           1, kEverywhere, B::None,  "",     "Width: "},
  {"--WIDTH-UNIT",            "",   V::Keyword, 10, &S::imageWidthUnit,           1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     ""},
  {"--HEIGHT",                "",   V::Integer, -1, &S::imageHeight,              1, A::Setting,   &S::doImageResize,           1, kEverywhere, B::None,  "",     "Height: "},
  {"--HEIGHT-UNIT",           "",   V::Keyword, 10, &S::imageHeightUnit,          1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     ""},
  {"--KEEP-ASPECT-RATIO",     "",   V::Flag,    -1, &S::keepAspectRatio,          1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Keep Aspect Ratio: "},
  {"--RESIZE-TYPE",           "",   V::Keyword, 11, &S::imageResizeType,          1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Image Resize Type: "},
  {"--RESIZE-ALGORITHM",      "",   V::Keyword, 12, &S::imageResizeAlgorithm,     1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Image Resize Algorithm: "},
  {"--FLIP-HORIZONTAL",       "",   V::Flag,    -1, &S::doImageFlipHorizontal,    1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Flip Horizontal: "},
  {"--FLIP-VERTICAL",         "",   V::Flag,    -1, &S::doImageFlipVertical,      1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Flip Vertical: "},
  {"--BRIGHTNESS",            "",   V::Integer, -1, &S::imageBrightness,          1, A::Setting,   &S::doImageColorCorrection,  1, kEverywhere, B::None,  "",     "Brightness: "},
  {"--CONTRAST",              "",   V::Integer, -1, &S::imageContrast,            1, A::Setting,   &S::doImageColorCorrection,  1, kEverywhere, B::None,  "",     "Contrast: "},
  {"--GAMMA",                 "",   V::Decimal, -1, &S::imageGamma,               1, A::Setting,   &S::doImageColorCorrection,  1, kEverywhere, B::None,  "",     "Gamma: "},
  {"--INVERT",                "",   V::Flag,    -1, &S::imageInvert,              1, A::Setting,   &S::doImageColorCorrection,  1, kEverywhere, B::None,  "",     "Invert: "},
  {"--GREYSCALE",             "",   V::Flag,    -1, &S::doImageGreyscale,         1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Greyscale: "},
  {"--THRESHOLD",             "",   V::Integer, -1, &S::imageThreshold,           1, A::Setting,   &S::doImageThreshold,        1, kEverywhere, B::None,  "",     "Image Threshold: "},
  {"--FR-SOLID-LEFT",         "",   V::Integer, -1, &S::solidLeft,                1, A::Setting,   &S::doFrame,                 1, kEverywhere, B::None,  "",     "Frame left: "},
  {"--FR-SOLID-RIGHT",        "",   V::Integer, -1, &S::solidRight,               1, A::Setting,   &S::doFrame,                 1, kEverywhere, B::None,  "",     "Frame right: "},
  {"--FR-SOLID-TOP",          "",   V::Integer, -1, &S::solidTop,                 1, A::Setting,   &S::doFrame,                 1, kEverywhere, B::None,  "",     "Frame top: "},
  {"--FR-SOLID-BOTTOM",       "",   V::Integer, -1, &S::solidBottom,              1, A::Setting,   &S::doFrame,                 1, kEverywhere, B::None,  "",     "Frame bottom: "},
  {"--FR-SOLID-LEFT-COLOR",   "",   V::Text,    -1, &S::solidLeftColor,           1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Frame left color: "},
  {"--FR-SOLID-RIGHT-COLOR",  "",   V::Text,    -1, &S::solidRightColor,          1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Frame right color: "},
  {"--FR-SOLID-TOP-COLOR",    "",   V::Text,    -1, &S::solidTopColor,            1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Frame top color: "},
  {"--FR-SOLID-BOTTOM-COLOR", "",   V::Text,    -1, &S::solidBottomColor,         1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Frame bottom color: "},
  {"--FR-SOLID-OPACITY",      "",   V::Integer, -1, &S::solidOpacity,             1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Frame opacity: "},
  {"--WM-SOLID-OPACITY",      "",   V::Integer, -1, &S::solidOpacity,             1, A::Setting,   nullptr,                     0, kProfileFile, B::None,  "",     ""},
  {"--WM-TEXT",               "",   V::Text,    -1, &S::text,                     1, A::Setting,   &S::doWatermark,             1, kEverywhere, B::None,  "",     "Watermark text: "},
  {"--WM-FONT",               "",   V::Text,    -1, &S::font,                     1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Watermark font: "},
  {"--WM-FONT-SIZE",          "",   V::Integer, -1, &S::fontSize,                 1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Watermark font size: "},
  {"--WM-FONT-LEADING",       "",   V::Integer, -1, &S::fontLeading,              1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Watermark font leading: "},
  {"--WM-FONT-COLOR",         "",   V::Text,    -1, &S::fontColor,                1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Watermark font color: "},
  {"--WM-FONT-STYLE",         "",   V::Keyword, 15, &S::fontStyle,                1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Watermark font style: "},
  {"--WM-FONT-EFFECT",        "",   V::Keyword, 16, &S::fontEffect,               1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Watermark font effect: "},
  {"--WM-TEXT-ANTIALIASING",  "",   V::Flag,    -1, &S::textAntialiasing,         1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Watermark text antialiasing: "},
  {"--WM-TEXT-ALIGNMENT",     "",   V::Keyword, 17, &S::textAlignment,            1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Watermark text alignment: "},
  {"--WM-TEXT-PADDING",       "",   V::Integer, -1, &S::textPadding,              1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Watermark text padding: "},
  {"--WM-TEXT-OPACITY",       "",   V::Integer, -1, &S::textOpacity,              1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Watermark text opacity: "},
  {"--WM-BACK-COLOR",         "",   V::Text,    -1, &S::backColor,                1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Watermark background color: "},
  {"--WM-BACK-OPACITY",       "",   V::Integer, -1, &S::backOpacity,              1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Watermark background opacity: "},
  {"--WM-TEXT-BOUNDARY",      "",   V::Keyword, 18, &S::textBoundary,             1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Watermark boundary: "},
  {"--WM-TEXT-POSITION",      "",   V::Keyword, 19, &S::textPosition,             1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Watermark position: "},
  {"--WM-TEXT-X-OFFSET",      "",   V::Integer, -1, &S::textXOffset,              1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     ""},
  {"--WM-TEXT-Y-OFFSET",      "",   V::Integer, -1, &S::textYOffset,              1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     ""},
  {"--WM-TEXT-ROTATION",      "",   V::Integer, -1, &S::textRotation,             1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Watermark rotation: "},
  {"--WM-TEXT-SIZE",          "",   V::Keyword, 20, &S::textSize,                 1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Watermark size/mode: "},
  {"--WM-IMAGE",              "",   V::Text,    -1, &S::image,                    1, A::Setting,   &S::doWatermark,             2, kEverywhere, B::None,  "",     "Watermark image: "},
  {"--WM-IMAGE-GREYSCALE",    "",   V::Flag,    -1, &S::imageGreyscale,           1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Watermark greyscale: "},
  {"--WM-IMAGE-OPACITY",      "",   V::Integer, -1, &S::imageOpacity,             1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Watermark opacity: "},
  {"--WM-IMAGE-BOUNDARY",     "",   V::Keyword, 18, &S::imageBoundary,            1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Watermark boundary: "},
  {"--WM-IMAGE-POSITION",     "",   V::Keyword, 19, &S::imagePosition,            1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Watermark position: "},
  {"--WM-IMAGE-X-OFFSET",     "",   V::Integer, -1, &S::imageXOffset,             1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     ""},
  {"--WM-IMAGE-Y-OFFSET",     "",   V::Integer, -1, &S::imageYOffset,             1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     ""},
  {"--WM-IMAGE-ROTATION",     "",   V::Integer, -1, &S::watermarkImageRotation,   1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Watermark rotation: "},
  {"--WM-IMAGE-SIZE",         "",   V::Keyword, 20, &S::imageSize,                1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Watermark size/mode: "},
  {"--FILENAME-MASK",         "",   V::Text,    -1, &S::filenameMask,             1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Filename Mask: "},
  {"--FILE-TIMESTAMP",        "",   V::Keyword, 21, &S::fileTimestamp,            1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "File Timestamp: "},
  {"--FILE-TIMESTAMP-CUSTOM", "",   V::Integer, -1, &S::customTimestamp,          1, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Custom Timestamp: "},
  {"--NO-SUBFOLDERS",         "",   V::Flag,    -1, &S::keepSubfolders,           0, A::Setting,   nullptr,                     0, kEverywhere, B::None,  "",     "Keep Subfolders: "},
  {"--EXISTS",                "",   V::Text,    -1, {},                           1, A::Exists,    nullptr,                     0, kCommandLine, B::None,  "",     ""},
  {"--FILES-FROM",            "",   V::Text,    -1, {},                           1, A::FilesFrom, nullptr,                     0, kCommandLine, B::None,  "",     ""},
  {"--FILES0-FROM",           "",   V::Text,    -1, {},                           1, A::Files0From, nullptr,                    0, kCommandLine, B::None,  "",     ""},
  {"--JOBS",                  "-J", V::Text,    -1, {},                           1, A::Jobs,      nullptr,                     0, kCommandLine, B::None,  "",     ""},
  {"--MAX-MEMORY",            "",   V::Text,    -1, {},                           1, A::MaxMemory, nullptr,                     0, kCommandLine, B::None,  "",     ""},
  {"--PROGRESS",              "",   V::Text,    -1, {},                           1, A::Progress,  nullptr,                     0, kCommandLine, B::None,  "",     ""},
  {"--JSON",                  "",   V::Flag,    -1, {},                           1, A::Json,      nullptr,                     0, kCommandLine, B::None,  "",     ""},
  {"--DRY-RUN",               "",   V::Flag,    -1, {},                           1, A::DryRun,    nullptr,                     0, kCommandLine, B::None,  "",     ""},
  {"--PROFILE",               "",   V::Text,    -1, {},                           1, A::Profile,   nullptr,                     0, kCommandLine, B::None,  "",     ""},
  {"--DEBUG",                 "-D", V::Flag,    -1, {},                           1, A::Debug,     nullptr,                     0, kCommandLine, B::None,  "",     ""},
  {"--QUIET",                 "-Q", V::Flag,    -1, {},                           1, A::Quiet,     nullptr,                     0, kCommandLine, B::None,  "",     ""},
  {"--PAUSE",                 "-P", V::Flag,    -1, {},                           1, A::Pause,     nullptr,                     0, kCommandLine, B::None,  "",     ""},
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

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

template <typename T>
void store(ConversionSettings& s, const SettingField& field, T value) {
  std::visit(
      [&](auto member) {
        using Field = std::remove_reference_t<decltype(s.*member)>;
        if constexpr (std::is_arithmetic_v<Field>) s.*member = static_cast<Field>(value);
      },
      field);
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

// The number held in the row's field (0 for a text field).
long long storedNumber(const OptionRow& row, const ConversionSettings& s, double* real = nullptr) {
  long long number = 0;
  std::visit(
      [&](auto member) {
        using Field = std::remove_reference_t<decltype(s.*member)>;
        if constexpr (std::is_arithmetic_v<Field>) {
          number = static_cast<long long>(s.*member);
          if (real) *real = static_cast<double>(s.*member);
        }
      },
      row.field);
  return number;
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
  const std::string used = stored.empty() ? "the value " + std::to_string(storedNumber(row, s)) : stored;
  const std::string what = isKeyword(given, row.keywordTable)
                               ? quoted(given) + " is not a " + std::string(row.formatKey) + " method"
                               : "unknown keyword " + quoted(given);
  return what + "; " + used + " is used instead (accepted: " +
         joinWords(keywordWords(row.keywordTable, row.formatKey), ", ") + ")";
}

std::string integerNote(std::string_view value, std::string_view given, const std::string& stored) {
  const IntegerScan scan = scanInteger(value);
  if (!scan.digits) return quoted(given) + " is not a number; 0 is used";
  if (!trimBlanks(value.substr(scan.end)).empty()) return quoted(given) + " is read as " + stored;
  if (std::to_string(scan.value) != stored) return quoted(given) + " is out of range; " + stored + " is used";
  return {};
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

void applyOptionValue(const OptionRow& row, std::string_view value, ConversionSettings& s) {
  switch (row.kind) {
    case ValueKind::Text:
      if (auto member = std::get_if<std::string S::*>(&row.field)) s.**member = std::string(value);
      break;
    case ValueKind::Integer:
      store(s, row.field, parseOptionInteger(value));
      break;
    case ValueKind::Decimal:
      store(s, row.field, parseOptionDecimal(value));
      break;
    case ValueKind::Keyword:
      store(s, row.field, keywordValue(trimBlanks(value), row.keywordTable));
      break;
    case ValueKind::Flag:
      store(s, row.field, row.flagValue);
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
    case ValueKind::Integer: return integerNote(value, given, optionValueText(row, s));
    case ValueKind::Decimal: return decimalNote(given, optionValueText(row, s));
    case ValueKind::Text: break;
  }
  return {};
}

std::string optionValueText(const OptionRow& row, const ConversionSettings& s) {
  if (auto member = std::get_if<std::string S::*>(&row.field)) return s.**member;
  double real = 0;
  const long long number = storedNumber(row, s, &real);
  if (row.kind == ValueKind::Keyword) return keywordName(static_cast<int>(number), row.keywordTable, row.formatKey);
  if (row.kind == ValueKind::Decimal) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", real);
    return buffer;
  }
  return std::to_string(number);
}

}  // namespace tarvex
