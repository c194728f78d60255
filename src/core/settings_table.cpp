// The descriptor table of every setting: group, key, kind, field, defaults,
// range and choices, in the order the preferences file reads them. Defaults,
// the preferences loader and writer, the option table and its keywords, the
// console checks and listing, and the Preferences rows all read this one table.
#include <algorithm>
#include <array>

// Only the save flags' names: the table carries the library's own constants.
#include <FreeImage.h>

#include "core/settings.h"
#include "core/table_parts.h"

namespace tarvex {

namespace {

using S = ConversionSettings;
using K = SettingKind;
using R = DefaultRule;

constexpr std::string_view kColourList = "000000,FFFFFF,FF0000,FF8000,FFFF00,008000,00FFFF,0000FF,8000FF";

// Ranges: the values the Preferences window offers; the console refuses a
// quality, brightness, contrast or gamma outside its own.
constexpr SettingRange kPercent = {1, 100};
constexpr SettingRange kSignedPercent = {-100, 100};
constexpr SettingRange kGamma = {0.01, 9.99};
constexpr SettingRange kByte = {0, 255};
constexpr SettingRange kOpacity = {1, 255};
// What the conversion itself brings a value into: a byte.
constexpr SettingRange kAppliedByte = {0, 255};
constexpr SettingRange kAngle = {0, 360};
constexpr SettingRange kScale = {1, 200};
constexpr SettingRange kFolderCount = {1, 50};
constexpr SettingRange kCount = {0, 2147483647};  // pixel, byte and point counts typed as digits
// The windows' saved geometry, which they take as it stands: the loader keeps
// it to sizes and places a screen can have.
constexpr SettingRange kWindowSide = {1, 8192, true};
constexpr SettingRange kScreenEdge = {-32768, 32767, true};
// The Preview window's sides, where 0 means it was never placed: it opens beside the others.
constexpr SettingRange kPlacedSide = {0, 8192, true};

// The stored number of a typed choice.
template <class E>
constexpr int v(E value) {
  return static_cast<int>(value);
}

// True when each choice stores its place in the table, as the typed values count.
template <std::size_t N>
constexpr bool inOrder(const SettingChoice (&table)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    if (table[i].value != static_cast<int>(i)) return false;
  return true;
}

// Choice tables: {value, console keyword, Preferences item, image library flag}.
// The flags are the image library's own save flags, and its resize filters.
// clang-format off
constexpr SettingChoice kIntervals[]     = {{v(UpdateRange::EveryDay), "", "Every day"}, {v(UpdateRange::EveryWeek), "", "Every week"}, {v(UpdateRange::EveryMonth), "", "Every month"},
                                            {v(UpdateRange::Every3Months), "", "Every 3 months"}, {v(UpdateRange::Every6Months), "", "Every 6 months"}, {v(UpdateRange::Never), "", "Never"}};
constexpr SettingChoice kIconSizes[]     = {{0, "", "Small"}, {1, "", "Medium"}, {2, "", "Large"}};
constexpr SettingChoice kDdsLoad[]       = {{0, "AUTO", "Auto"}, {1, "BGRA", "BGRA"}, {2, "RGBA", "RGBA"}};
constexpr SettingChoice kFrameLoading[]  = {{0, "ALL", "All Frames"}, {1, "FIRST", "First Frame"},
                                            {2, "MIDDLE", "Middle Frame"}, {3, "LAST", "Last Frame"},
                                            {4, "RANDOM", "Random Frame"}};
constexpr SettingChoice kRawLoad[]       = {{0, "AUTO", "Auto"}, {1, "8", "RGB8"}, {2, "16", "RGB16"},
                                            {3, "24", "RGB24"}, {4, "48HS", "RGB48HS"}, {5, "48", "RGB48"}};
constexpr SettingChoice kToneMapping[]   = {{0, "NONE", "None"}, {1, "LINEAR", "Linear"},
                                            {2, "AL", "Adaptive Logarithmic"}, {3, "DRR", "DR Reduction"},
                                            {4, "GD", "Gradient Domain"}};
constexpr SettingChoice kBmpCompress[]   = {{0, "NONE", "None", BMP_DEFAULT}, {1, "RLE", "RLE", BMP_SAVE_RLE}};
constexpr SettingChoice kColorTable[]    = {{0, "AUTO", "Auto"}, {1, "EXACT", "Exact"}};
constexpr SettingChoice kExrCompress[]   = {{0, "NONE", "None", EXR_NONE}, {1, "ZIP", "ZIP", EXR_ZIP},
                                            {2, "PIZ", "PIZ", EXR_PIZ}, {3, "PXR24", "PXR24", EXR_PXR24},
                                            {4, "B44", "B44", EXR_B44}};
constexpr SettingChoice kChroma[]        = {{0, "NONE", "None", JPEG_SUBSAMPLING_444},
                                            {1, "LOW", "Low", JPEG_SUBSAMPLING_422},
                                            {2, "MEDIUM", "Medium", JPEG_SUBSAMPLING_420},
                                            {3, "HIGH", "High", JPEG_SUBSAMPLING_411}};
constexpr SettingChoice kJpegSaveAs[]    = {{0, "STANDARD", "Baseline Standard", JPEG_DEFAULT},
                                            {1, "SIMPLE", "Baseline Simple", JPEG_BASELINE},
                                            {2, "OPTIMIZED", "Baseline Optimized", JPEG_OPTIMIZE},
                                            {3, "PROGRESSIVE", "Progressive", JPEG_PROGRESSIVE}};
constexpr SettingChoice kPngCompress[]   = {{0, "NONE", "None", PNG_Z_NO_COMPRESSION},
                                            {1, "ZLIB1", "ZLIB1", PNG_Z_BEST_SPEED},
                                            {2, "ZLIB6", "ZLIB6", PNG_Z_DEFAULT_COMPRESSION},
                                            {3, "ZLIB9", "ZLIB9", PNG_Z_BEST_COMPRESSION}};
constexpr SettingChoice kTgaCompress[]   = {{0, "NONE", "None", TARGA_DEFAULT}, {1, "RLE", "RLE", TARGA_SAVE_RLE}};
constexpr SettingChoice kTiffCompress[]  = {{0, "NONE", "None", TIFF_NONE}, {1, "CCITTFAX3", "CCITTFAX3", TIFF_CCITTFAX3},
                                            {2, "CCITTFAX4", "CCITTFAX4", TIFF_CCITTFAX4},
                                            {3, "PACKBITS", "PACKBITS", TIFF_PACKBITS},
                                            {4, "DEFLATE", "DEFLATE", TIFF_DEFLATE},
                                            {5, "ADOBEDEFLATE", "ADOBEDEFLATE", TIFF_ADOBE_DEFLATE},
                                            {6, "LZW", "LZW", TIFF_LZW}, {7, "JPEG", "JPEG", TIFF_JPEG},
                                            {8, "LOGLUV", "LOGLUV", TIFF_LOGLUV}};
// The window offers RGB and CMYK only.
constexpr SettingChoice kColorModel[]    = {{0, "RGB", "RGB", TIFF_DEFAULT}, {1, "CMYK", "CMYK", TIFF_CMYK},
                                            {2, "LAB", "", TIFF_DEFAULT}};
constexpr SettingChoice kRotationType[]  = {{v(RotationType::Simple), "SIMPLE", "Simple Rotation"}, {v(RotationType::Advanced), "ADVANCED", "Advanced Rotation"}};
constexpr SettingChoice kUnit[]          = {{v(SizeUnit::Pixels), "PIXELS", "Pixels"}, {v(SizeUnit::Percent), "PERCENT", "Percent"}};
constexpr SettingChoice kResizeType[]    = {{v(ResizeType::AllImages), "ALLIMAGES", "All Images"}, {v(ResizeType::LargeImages), "LARGEIMAGES", "Large Images"}};
constexpr SettingChoice kAlgorithm[]     = {{v(ResizeAlgorithm::Box), "BOX", "Box", FILTER_BOX}, {v(ResizeAlgorithm::Bilinear), "BILINEAR", "Bilinear", FILTER_BILINEAR}, {v(ResizeAlgorithm::Bspline), "BSPLINE", "Bspline", FILTER_BSPLINE},
                                            {v(ResizeAlgorithm::Bicubic), "BICUBIC", "Bicubic", FILTER_BICUBIC}, {v(ResizeAlgorithm::CatmullRom), "CATMULLROM", "Catmullrom", FILTER_CATMULLROM},
                                            {v(ResizeAlgorithm::Lanczos), "LANCZOS", "Lanczos", FILTER_LANCZOS3}};
constexpr SettingChoice kFrameType[]     = {{v(FrameType::None), "NONE", "None"}, {v(FrameType::Solid), "SOLID", "Frame Solid"}};
constexpr SettingChoice kWatermarkType[] = {{v(WatermarkType::None), "NONE", "None"}, {v(WatermarkType::Text), "TEXT", "Watermark Text"},
                                            {v(WatermarkType::Image), "IMAGE", "Watermark Image"}};
constexpr SettingChoice kFontStyle[]     = {{v(FontStyle::Regular), "REGULAR", "Regular"}, {v(FontStyle::Bold), "BOLD", "Bold"}, {v(FontStyle::Italic), "ITALIC", "Italic"},
                                            {v(FontStyle::BoldItalic), "BOLDITALIC", "Bold Italic"}};
constexpr SettingChoice kFontEffect[]    = {{v(FontEffect::None), "NONE", "None"}, {v(FontEffect::Underline), "UNDERLINE", "Underline"},
                                            {v(FontEffect::Strikeout), "STRIKETHROUGHT", "Strikeout"}};
constexpr SettingChoice kAlignment[]     = {{v(TextAlignment::Left), "LEFT", "Align Left"}, {v(TextAlignment::Center), "CENTER", "Align Center"},
                                            {v(TextAlignment::Right), "RIGHT", "Align Right"}};
constexpr SettingChoice kBoundary[]      = {{v(MarkBoundary::Image), "IMAGE", "Bound Image"}, {v(MarkBoundary::Frame), "FRAME", "Bound Frame"}};
constexpr SettingChoice kPosition[]      = {{0, "TOPLEFT", "Top-Left"}, {1, "TOPCENTER", "Top-Center"},
                                            {2, "TOPRIGHT", "Top-Right"}, {3, "MIDDLELEFT", "Middle-Left"},
                                            {4, "MIDDLECENTER", "Middle-Center"}, {5, "MIDDLERIGHT", "Middle-Right"},
                                            {6, "BOTTOMLEFT", "Bottom-Left"}, {7, "BOTTOMCENTER", "Bottom-Center"},
                                            {8, "BOTTOMRIGHT", "Bottom-Right"}};
constexpr SettingChoice kSizeMode[]      = {{0, "FIXED", "Fixed"}};
constexpr SettingChoice kTimestamp[]     = {{v(FileTimestamp::Current), "CURRENT", "Current"}, {v(FileTimestamp::Original), "ORIGINAL", "Original"},
                                            {v(FileTimestamp::Custom), "CUSTOM", "Custom"}};
constexpr SettingChoice kHistory[]       = {{v(FolderHistory::CleanOnExit), "", "Clean On Exit"}, {v(FolderHistory::KeepFolders), "", "Keep Folders"}};
// The window offers the first four; failing a file is the console's.
constexpr SettingChoice kExists[]        = {{v(ExistsPolicy::Overwrite), "OVERWRITE", "Overwrite"}, {v(ExistsPolicy::Skip), "SKIP", "Skip"}, {v(ExistsPolicy::Rename), "RENAME", "Rename"},
                                            {v(ExistsPolicy::Update), "UPDATE", "Update"}, {v(ExistsPolicy::Fail), "FAIL", ""}};
// clang-format on
static_assert(inOrder(kIntervals));
static_assert(inOrder(kRotationType));
static_assert(inOrder(kUnit));
static_assert(inOrder(kResizeType));
static_assert(inOrder(kAlgorithm));
static_assert(inOrder(kFrameType));
static_assert(inOrder(kWatermarkType));
static_assert(inOrder(kFontStyle));
static_assert(inOrder(kFontEffect));
static_assert(inOrder(kAlignment));
static_assert(inOrder(kBoundary));
static_assert(inOrder(kTimestamp));
static_assert(inOrder(kHistory));
static_assert(inOrder(kExists));

constexpr WordFamily kCompression = WordFamily::Compression;

// The keys of the settings that place a watermark, one set for each kind.
struct PlacementKeys {
  std::string_view boundary, position, xOffset, yOffset, rotation, size, scale;
};
constexpr PlacementKeys kTextKeys = {"Text Boundary", "Text Position", "Text X Offset", "Text Y Offset",
                                     "Text Rotation", "Text Size",     "Text Scale"};
constexpr PlacementKeys kPictureKeys = {"Image Boundary", "Image Position", "Image X Offset", "Image Y Offset",
                                        "Image Rotation", "Image Size",     "Image Scale"};

// The rows of a watermark's placement: alike for the text and the picture but for their keys.
constexpr std::array<SettingDescriptor, 7> placementRows(const PlacementFields& f, const PlacementKeys& k) {
  // clang-format off
  return {{
    {"Watermark", k.boundary, K::Small, f.boundary, R::Fixed, "0",  "", {}, kBoundary},
    {"Watermark", k.position, K::Small, f.position, R::Fixed, "8",  "", {}, kPosition},
    {"Watermark", k.xOffset,  K::Int,   f.xOffset,  R::Fixed, "10", "", kCount},
    {"Watermark", k.yOffset,  K::Int,   f.yOffset,  R::Fixed, "10", "", kCount},
    {"Watermark", k.rotation, K::Int,   f.rotation, R::Fixed, "0",  "", kAngle},
    {"Watermark", k.size,     K::Small, f.size,     R::Fixed, "0",  "", {}, kSizeMode},
    {"Watermark", k.scale,    K::Int,   f.scale,    R::Fixed, "10", "", kScale},
  }};
  // clang-format on
}

// clang-format off
constexpr SettingDescriptor kHead[] = {
  {"General",    "CFG",                       K::Int,         &S::cfg,                    R::Fixed,       "17",  "0"},
  {"General",    "Language",                  K::Text,        &S::language,               R::Fixed,       "en",  ""},
  {"General",    "Update Range",              K::Int,         &S::updateRange,            R::Fixed,       "2",   "", {}, kIntervals},
  {"General",    "Update Date",               K::Date,        &S::updateDate,             R::Now,         "",    ""},
  {"General",    "Save Window Position",      K::Flag,        &S::saveWindowPosition,     R::Fixed,       "1",   ""},
  {"Window",     "IsMaximized",               K::Flag,        &S::isMaximized,            R::Fixed,       "0",   ""},
  {"Window",     "Width",                     K::Int,         &S::width,                  R::Fixed,       "510", "", kWindowSide},
  {"Window",     "Height",                    K::Int,         &S::height,                 R::Fixed,       "260", "", kWindowSide},
  {"Window",     "X",                         K::Int,         &S::x,                      R::CentreX,     "",    "100", kScreenEdge},
  {"Window",     "Y",                         K::Int,         &S::y,                      R::CentreY,     "",    "100", kScreenEdge},
  {"Window",     "Preview Width",             K::Int,         &S::previewWidth,           R::Fixed,       "0",   "", kPlacedSide},
  {"Window",     "Preview Height",            K::Int,         &S::previewHeight,          R::Fixed,       "0",   "", kPlacedSide},
  {"Window",     "Preview X",                 K::Int,         &S::previewX,               R::Fixed,       "0",   "", kScreenEdge},
  {"Window",     "Preview Y",                 K::Int,         &S::previewY,               R::Fixed,       "0",   "", kScreenEdge},
  {"Interface",  "UI Theme",                  K::Text,        &S::uiTheme,                R::Fixed,       "handdrawn", ""},
  {"Interface",  "UI Size",                   K::Int,         &S::uiSize,                 R::Fixed,       "2",   "", {}, kIconSizes},
  {"Input",      "Format",                    K::Text,        &S::inputFormat,            R::FirstInput,  "",    ""},
  {"Input",      "GIF Frame Loading",         K::Int,         &S::gifFrameLoading,        R::Fixed,       "0",   "", {}, kFrameLoading},
  {"Input",      "ICO Frame Loading",         K::Int,         &S::icoFrameLoading,        R::Fixed,       "0",   "", {}, kFrameLoading},
  {"Input",      "TIFF Frame Loading",        K::Int,         &S::tiffFrameLoading,       R::Fixed,       "0",   "", {}, kFrameLoading},
  {"Input",      "DDS Load As",               K::Int,         &S::ddsLoadAs,              R::Fixed,       "0",   "", {}, kDdsLoad},
  {"Input",      "RAW Load As",               K::Int,         &S::rawLoadAs,              R::Fixed,       "0",   "", {}, kRawLoad},
  {"Input",      "RAW Header Size",           K::Int,         &S::rawHeaderSize,          R::Fixed,       "0",   "", kCount},
  {"Input",      "RAW Image Width",           K::Int,         &S::rawImageWidth,          R::Fixed,       "0",   "", kCount},
  {"Input",      "RAW Image Height",          K::Int,         &S::rawImageHeight,         R::Fixed,       "0",   "", kCount},
  {"Input",      "RAW Tone Mapping",          K::Int,         &S::rawToneMapping,         R::Fixed,       "2",   "", {}, kToneMapping},
  {"Output",     "Format",                    K::Text,        &S::outputFormat,           R::FirstOutput, "",    ""},
  {"Output",     "BMP BPP",                   K::Int,         &S::bmpBpp,                 R::Fixed,       "0",   ""},
  {"Output",     "BMP Compression",           K::Int,         &S::bmpCompression,         R::Fixed,       "0",   "", {}, kBmpCompress, kCompression},
  {"Output",     "BMP Color Table",           K::Int,         &S::bmpColorTable,          R::Fixed,       "0",   "", {}, kColorTable},
  {"Output",     "DDS BPP",                   K::Int,         &S::ddsBpp,                 R::Fixed,       "0",   ""},
  {"Output",     "EXR BPP",                   K::Int,         &S::exrBpp,                 R::Fixed,       "0",   ""},
  {"Output",     "EXR Compression",           K::Int,         &S::exrCompression,         R::Fixed,       "0",   "", {}, kExrCompress, kCompression},
  {"Output",     "GIF BPP",                   K::Int,         &S::gifBpp,                 R::Fixed,       "0",   ""},
  {"Output",     "HDR BPP",                   K::Int,         &S::hdrBpp,                 R::Fixed,       "0",   ""},
  {"Output",     "ICO BPP",                   K::Int,         &S::icoBpp,                 R::Fixed,       "0",   ""},
  {"Output",     "J2K BPP",                   K::Int,         &S::j2kBpp,                 R::Fixed,       "0",   ""},
  {"Output",     "JNG BPP",                   K::Int,         &S::jngBpp,                 R::Fixed,       "0",   ""},
  {"Output",     "JP2 BPP",                   K::Int,         &S::jp2Bpp,                 R::Fixed,       "0",   ""},
  {"Output",     "JPG BPP",                   K::Int,         &S::jpgBpp,                 R::Fixed,       "0",   ""},
  {"Output",     "JPG Quality",               K::Int,         &S::jpgQuality,             R::Fixed,       "95",  "", kPercent},
  {"Output",     "JPG Chroma",                K::Int,         &S::jpgChroma,              R::Fixed,       "0",   "", {}, kChroma},
  {"Output",     "JPG Save As",               K::Int,         &S::jpgSaveAs,              R::Fixed,       "0",   "", {}, kJpegSaveAs},
  {"Output",     "JXR BPP",                   K::Int,         &S::jxrBpp,                 R::Fixed,       "0",   ""},
  {"Output",     "PBM BPP",                   K::Int,         &S::pbmBpp,                 R::Fixed,       "0",   ""},
  {"Output",     "PCX BPP",                   K::Int,         &S::pcxBpp,                 R::Fixed,       "0",   ""},
  {"Output",     "PFM BPP",                   K::Int,         &S::pfmBpp,                 R::Fixed,       "0",   ""},
  {"Output",     "PGM BPP",                   K::Int,         &S::pgmBpp,                 R::Fixed,       "0",   ""},
  {"Output",     "PNG BPP",                   K::Int,         &S::pngBpp,                 R::Fixed,       "0",   ""},
  {"Output",     "PNG Compression",           K::Int,         &S::pngCompression,         R::Fixed,       "0",   "", {}, kPngCompress, kCompression},
  {"Output",     "PNG Interlaced",            K::Flag,        &S::pngInterlaced,          R::Fixed,       "0",   ""},
  {"Output",     "PPM BPP",                   K::Int,         &S::ppmBpp,                 R::Fixed,       "0",   ""},
  {"Output",     "PSD BPP",                   K::Int,         &S::psdBpp,                 R::Fixed,       "0",   ""},
  {"Output",     "TGA BPP",                   K::Int,         &S::tgaBpp,                 R::Fixed,       "0",   ""},
  {"Output",     "TGA Compression",           K::Int,         &S::tgaCompression,         R::Fixed,       "0",   "", {}, kTgaCompress, kCompression},
  {"Output",     "TIFF BPP",                  K::Int,         &S::tiffBpp,                R::Fixed,       "0",   ""},
  {"Output",     "TIFF Compression",          K::Int,         &S::tiffCompression,        R::Fixed,       "0",   "", {}, kTiffCompress, kCompression},
  {"Output",     "TIFF Color Model",          K::Int,         &S::tiffColorModel,         R::Fixed,       "0",   "", {}, kColorModel},
  {"Output",     "WBMP BPP",                  K::Int,         &S::wbmpBpp,                R::Fixed,       "0",   ""},
  {"Output",     "WEBP BPP",                  K::Int,         &S::webpBpp,                R::Fixed,       "0",   ""},
  {"Output",     "XPM BPP",                   K::Int,         &S::xpmBpp,                 R::Fixed,       "0",   ""},
  {"Transform",  "Do Image Rotation",         K::Flag,        &S::doImageRotation,        R::Fixed,       "0",   ""},
  {"Transform",  "Image Rotation Type",       K::Small,       &S::imageRotationType,      R::Fixed,       "0",   "", {}, kRotationType},
  {"Transform",  "Image Rotation",            K::Int,         &S::imageRotation,          R::Fixed,       "0",   "", kAngle},
  {"Transform",  "Image Rotation Back Color", K::Colour,      &S::imageRotationBackColor, R::Fixed,       "000000", ""},
  {"Transform",  "Do Image Resize",           K::Flag,        &S::doImageResize,          R::Fixed,       "0",   ""},
  {"Transform",  "Image Width",               K::Int,         &S::imageWidth,             R::Fixed,       "0",   "", kCount},
  {"Transform",  "Image Width Unit",          K::Small,       &S::imageWidthUnit,         R::Fixed,       "0",   "", {}, kUnit},
  {"Transform",  "Image Height",              K::Int,         &S::imageHeight,            R::Fixed,       "0",   "", kCount},
  {"Transform",  "Image Height Unit",         K::Small,       &S::imageHeightUnit,        R::Fixed,       "0",   "", {}, kUnit},
  {"Transform",  "Keep Aspect Ratio",         K::Flag,        &S::keepAspectRatio,        R::KeepAspect,  "",    "1"},
  {"Transform",  "Image Resize Type",         K::Small,       &S::imageResizeType,        R::Fixed,       "0",   "", {}, kResizeType},
  {"Transform",  "Image Resize Algorithm",    K::Small,       &S::imageResizeAlgorithm,   R::Fixed,       "3",   "", {}, kAlgorithm},
  {"Transform",  "Do Image Flip Horizontal",  K::Flag,        &S::doImageFlipHorizontal,  R::Fixed,       "0",   ""},
  {"Transform",  "Do Image Flip Vertical",    K::Flag,        &S::doImageFlipVertical,    R::Fixed,       "0",   ""},
  {"Adjustment", "Do Image Color Correction", K::Flag,        &S::doImageColorCorrection, R::Fixed,       "0",   ""},
  {"Adjustment", "Image Brightness",          K::Int,         &S::imageBrightness,        R::Fixed,       "0",   "", kSignedPercent},
  {"Adjustment", "Image Contrast",            K::Int,         &S::imageContrast,          R::Fixed,       "0",   "", kSignedPercent},
  {"Adjustment", "Image Gamma",               K::Real,        &S::imageGamma,             R::Fixed,       "1.0", "", kGamma},
  {"Adjustment", "Image Invert",              K::Flag,        &S::imageInvert,            R::Fixed,       "0",   ""},
  {"Adjustment", "Do Image Greyscale",        K::Flag,        &S::doImageGreyscale,       R::Fixed,       "0",   ""},
  {"Adjustment", "Do Image Threshold",        K::Flag,        &S::doImageThreshold,       R::Fixed,       "0",   ""},
  {"Adjustment", "Image Threshold",           K::Int,         &S::imageThreshold,         R::Fixed,       "0",   "", kByte, {}, WordFamily::Own, kAppliedByte},
  {"Frame",      "Do Frame",                  K::Small,       &S::doFrame,                R::Fixed,       "0",   "", {}, kFrameType},
  {"Frame",      "Solid Left",                K::Int,         &S::solidLeft,              R::Fixed,       "0",   "", kCount},
  {"Frame",      "Solid Right",               K::Int,         &S::solidRight,             R::Fixed,       "0",   "", kCount},
  {"Frame",      "Solid Top",                 K::Int,         &S::solidTop,               R::Fixed,       "0",   "", kCount},
  {"Frame",      "Solid Bottom",              K::Int,         &S::solidBottom,            R::Fixed,       "0",   "", kCount},
  {"Frame",      "Solid Left Color",          K::Colour,      &S::solidLeftColor,         R::Fixed,       "000000", ""},
  {"Frame",      "Solid Right Color",         K::Colour,      &S::solidRightColor,        R::Fixed,       "000000", ""},
  {"Frame",      "Solid Top Color",           K::Colour,      &S::solidTopColor,          R::Fixed,       "000000", ""},
  {"Frame",      "Solid Bottom Color",        K::Colour,      &S::solidBottomColor,       R::Fixed,       "000000", ""},
  {"Frame",      "Solid Opacity",             K::Int,         &S::solidOpacity,           R::Fixed,       "255", "", kOpacity, {}, WordFamily::Own, kAppliedByte},
  {"Watermark",  "Do Watermark",              K::Small,       &S::doWatermark,            R::Fixed,       "0",   "", {}, kWatermarkType},
  {"Watermark",  "Text",                      K::TrimmedText, &S::text,                   R::Notice,      "",    ""},
  {"Watermark",  "Fonts",                     K::TrimmedText, &S::fonts,                  R::Fixed,       "Arial,Tahoma,Verdana", ""},
  {"Watermark",  "Font",                      K::TrimmedText, &S::font,                   R::Fixed,       "Arial", ""},
  {"Watermark",  "Font Size",                 K::Int,         &S::fontSize,               R::Fixed,       "14",  "", kCount},
  {"Watermark",  "Font Leading",              K::Int,         &S::fontLeading,            R::Fixed,       "0",   "", kCount},
  {"Watermark",  "Font Colors",               K::TrimmedText, &S::fontColors,             R::Fixed,       kColourList, ""},
  {"Watermark",  "Font Color",                K::Colour,      &S::fontColor,              R::Fixed,       "FFFFFF", ""},
  {"Watermark",  "Font Style",                K::Small,       &S::fontStyle,              R::Fixed,       "0",   "", {}, kFontStyle},
  {"Watermark",  "Font Effect",               K::Small,       &S::fontEffect,             R::Fixed,       "0",   "", {}, kFontEffect},
  {"Watermark",  "Text Antialiasing",         K::Flag,        &S::textAntialiasing,       R::Fixed,       "0",   ""},
  {"Watermark",  "Text Alignment",            K::Small,       &S::textAlignment,          R::Fixed,       "0",   "", {}, kAlignment},
  {"Watermark",  "Text Padding",              K::Int,         &S::textPadding,            R::Fixed,       "0",   "", kCount},
  {"Watermark",  "Text Opacity",              K::Int,         &S::textOpacity,            R::Fixed,       "255", "", kOpacity, {}, WordFamily::Own, kAppliedByte},
  {"Watermark",  "Back Colors",               K::TrimmedText, &S::backColors,             R::Fixed,       kColourList, ""},
  {"Watermark",  "Back Color",                K::Colour,      &S::backColor,              R::Fixed,       "000000", ""},
  {"Watermark",  "Back Opacity",              K::Int,         &S::backOpacity,            R::Fixed,       "1",   "", kOpacity, {}, WordFamily::Own, kAppliedByte},
};
constexpr SettingDescriptor kPictureOwn[] = {
  {"Watermark",  "Image",                     K::TrimmedText, &S::image,                  R::Fixed,       "",    ""},
  {"Watermark",  "Image Greyscale",           K::Flag,        &S::imageGreyscale,         R::Fixed,       "0",   ""},
  {"Watermark",  "Image Opacity",             K::Int,         &S::imageOpacity,           R::Fixed,       "255", "", kOpacity, {}, WordFamily::Own, kAppliedByte},
};
constexpr SettingDescriptor kTail[] = {
  {"Advanced",   "Filename Mask",             K::TrimmedText, &S::filenameMask,           R::Fixed,       "%filename%.%ext%", ""},
  {"Advanced",   "File Timestamp",            K::Small,       &S::fileTimestamp,          R::Fixed,       "0",   "", {}, kTimestamp},
  {"Advanced",   "Custom Timestamp",          K::Date,        &S::customTimestamp,        R::Now,         "",    ""},
  {"Advanced",   "Out Folders History",       K::Flag,        &S::outFoldersHistory,      R::Fixed,       "1",   "", {}, kHistory},
  {"Advanced",   "Out Folders Number",        K::Small,       &S::outFoldersNumber,       R::Fixed,       "5",   "", kFolderCount},
  {"Advanced",   "Keep Subfolders",           K::Flag,        &S::keepSubfolders,         R::Fixed,       "1",   ""},
  {"Advanced",   "Exists",                    K::Small,       &S::existsPolicy,           R::Fixed,       "0",   "", {}, kExists},
  {"Advanced",   "Fsync",                     K::Flag,        &S::fsync,                  R::Fixed,       "0",   ""},
  {"File",       "Recent Out Folders",        K::Text,        &S::recentOutFolders,       R::Fixed,       "",    ""},
  {"File",       "Recent Files",              K::Text,        &S::recentFiles,            R::Fixed,       "",    ""},
  {"Privacy",    "Clean Recent Files",        K::Flag,        &S::cleanRecentFiles,       R::Fixed,       "0",   ""},
};
// clang-format on

// Constant, so it is there before any other static data that reads it (the
// Preferences rows do).
constexpr auto kSettings = joinedParts(std::to_array(kHead), placementRows(kTextPlacement, kTextKeys),
                                  std::to_array(kPictureOwn), placementRows(kPicturePlacement, kPictureKeys),
                                  std::to_array(kTail));

}  // namespace

std::span<const SettingDescriptor> settingTable() { return kSettings; }

}  // namespace tarvex
