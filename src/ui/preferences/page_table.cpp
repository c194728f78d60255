// The rows of the nine pages of the Preferences window.
#include "ui/preferences/page_table.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tarvex {

namespace {

using S = ConversionSettings;

// The bit of a stored value: a choice's typed value, or a number.
template <class V>
constexpr std::uint32_t bit(V value) {
  return 1u << static_cast<int>(value);
}
constexpr std::uint32_t kChecked = bit(1);
RowRule enableWhen(SettingField source, std::uint32_t values) { return {RowRule::EnableWhen, source, values}; }
RowRule showWhen(SettingField source, std::uint32_t values) { return {RowRule::ShowWhen, source, values}; }
const RowRule kHidden = {RowRule::Hidden, {}, 0};

// Rows with items or a range read them from the descriptor table while the
// program's static data is built; that table is constant data, made first.

// The choices a row lists: the leading ones that the window offers.
std::span<const SettingChoice> offeredChoices(SettingField field) {
  const SettingDescriptor* setting = settingOf(field);
  if (!setting) return {};
  std::size_t count = 0;
  while (count < setting->choices.size() && !setting->choices[count].captionKey.empty()) ++count;
  return setting->choices.first(count);
}

PageRow choice(std::string_view caption, SettingField field, RowRule rule = {}) {
  return {.caption = caption, .shape = Shape::Choice, .field = field, .items = offeredChoices(field), .rule = rule};
}
constexpr PageRow check(std::string_view caption, SettingField field, RowRule rule = {}) {
  return {.caption = caption, .shape = Shape::Check, .field = field, .rule = rule};
}
// A slider and spin box over the setting's range.
PageRow pair(std::string_view caption, SettingField field, RowRule rule = {}, int offset = 0) {
  const SettingDescriptor* setting = settingOf(field);
  const SettingRange range = setting ? setting->range : SettingRange{};
  return {.caption = caption, .shape = Shape::ValuePair, .field = field, .low = static_cast<int>(range.low),
          .high = static_cast<int>(range.high), .offset = offset, .rule = rule};
}
// The gamma row, over the setting's range in hundredths.
PageRow gamma(std::string_view caption, SettingField field) {
  const SettingDescriptor* setting = settingOf(field);
  const SettingRange range = setting ? setting->range : SettingRange{};
  return {.caption = caption,
          .shape = Shape::Gamma,
          .field = field,
          .low = static_cast<int>(std::lround(range.low * 100)),
          .high = static_cast<int>(std::lround(range.high * 100))};
}
constexpr PageRow number(std::string_view caption, SettingField field, Unit unit, RowRule rule = {}, SettingField unitField = {}) {
  return {.caption = caption, .shape = Shape::Number, .field = field, .unit = unit, .extra = unitField, .rule = rule};
}
constexpr PageRow simple(std::string_view caption, Shape shape, SettingField field, RowRule rule = {}) {
  return {.caption = caption, .shape = shape, .field = field, .rule = rule};
}
constexpr PageRow list(std::string_view caption, Shape shape, SettingField field, SettingField listField) {
  return {.caption = caption, .shape = shape, .field = field, .extra = listField};
}
constexpr PageRow bpp(std::string_view formatKey, SettingField field) {
  return {.caption = "Bits Per Pixel", .shape = Shape::BitDepth, .field = field, .formatKey = formatKey};
}

// clang-format off
const std::string_view kPageKeys[kPageCount] = {"General", "Interface", "Input", "Output", "Transform",
                                                "Adjustment", "Frame", "Watermark", "Advanced"};

// The one compression of PCX, shown and never stored.
constexpr SettingChoice kPcxCompression[] = {{1, "", "RLE"}};

const PageRow kGeneral[] = {
  simple("Language",             Shape::Language, &S::language),
  choice("Check for Updates",    &S::updateRange),
  check ("Save window position", &S::saveWindowPosition),
};

const PageRow kInterface[] = {
  simple("UI Theme", Shape::Theme, &S::uiTheme),
  choice("UI Size",  &S::uiSize),
};

const PageRow kInput[]   = {simple("Input Format", Shape::Format, &S::inputFormat)};
const PageRow kDdsIn[]   = {choice("Load As",       &S::ddsLoadAs)};
const PageRow kGifIn[]   = {choice("Frame Loading", &S::gifFrameLoading)};
const PageRow kIcoIn[]   = {choice("Frame Loading", &S::icoFrameLoading)};
const PageRow kTiffIn[]  = {choice("Frame Loading", &S::tiffFrameLoading)};
const PageRow kRawIn[]   = {
  choice("Load As",      &S::rawLoadAs),
  number("Header Size",  &S::rawHeaderSize,  Unit::Bytes,  enableWhen(&S::rawLoadAs, bit(1) | bit(2))),
  number("Image Width",  &S::rawImageWidth,  Unit::Pixels, enableWhen(&S::rawLoadAs, bit(1) | bit(2))),
  number("Image Height", &S::rawImageHeight, Unit::Pixels, enableWhen(&S::rawLoadAs, bit(1) | bit(2))),
  choice("Tone Mapping", &S::rawToneMapping, enableWhen(&S::rawLoadAs, bit(4) | bit(5))),
};

const PageRow kOutput[]  = {simple("Output Format", Shape::Format, &S::outputFormat)};
const PageRow kBmpOut[]  = {bpp("bmp", &S::bmpBpp), choice("Compression", &S::bmpCompression),
                            choice("Color Table", &S::bmpColorTable)};
const PageRow kDdsOut[]  = {bpp("dds", &S::ddsBpp)};
const PageRow kExrOut[]  = {bpp("exr", &S::exrBpp), choice("Compression", &S::exrCompression)};
const PageRow kGifOut[]  = {bpp("gif", &S::gifBpp)};
const PageRow kHdrOut[]  = {bpp("hdr", &S::hdrBpp)};
const PageRow kIcoOut[]  = {bpp("ico", &S::icoBpp)};
const PageRow kJ2kOut[]  = {bpp("j2k", &S::j2kBpp)};
const PageRow kJngOut[]  = {bpp("jng", &S::jngBpp)};
const PageRow kJp2Out[]  = {bpp("jp2", &S::jp2Bpp)};
const PageRow kJpgOut[]  = {bpp("jpg", &S::jpgBpp), pair("Image Quality", &S::jpgQuality),
                            choice("Chroma Subsampling", &S::jpgChroma),
                            choice("Save As", &S::jpgSaveAs)};
const PageRow kJxrOut[]  = {bpp("jxr", &S::jxrBpp)};
const PageRow kPbmOut[]  = {bpp("pbm", &S::pbmBpp)};
const PageRow kPcxOut[]  = {bpp("pcx", &S::pcxBpp), {.caption = "Compression", .shape = Shape::FixedChoice, .field = {}, .items = kPcxCompression}};
const PageRow kPfmOut[]  = {bpp("pfm", &S::pfmBpp)};
const PageRow kPgmOut[]  = {bpp("pgm", &S::pgmBpp)};
const PageRow kPngOut[]  = {bpp("png", &S::pngBpp), choice("Compression", &S::pngCompression),
                            check("Interlaced", &S::pngInterlaced)};
const PageRow kPpmOut[]  = {bpp("ppm", &S::ppmBpp)};
const PageRow kPsdOut[]  = {bpp("psd", &S::psdBpp)};
const PageRow kTgaOut[]  = {bpp("tga", &S::tgaBpp), choice("Compression", &S::tgaCompression)};
const PageRow kTiffOut[] = {bpp("tiff", &S::tiffBpp), choice("Compression", &S::tiffCompression),
                            choice("Color Model", &S::tiffColorModel)};
const PageRow kWbmpOut[] = {bpp("wbmp", &S::wbmpBpp)};
const PageRow kWebpOut[] = {bpp("webp", &S::webpBpp)};
const PageRow kXpmOut[]  = {bpp("xpm", &S::xpmBpp)};

const PageRow kTransform[] = {
  check ("Image Rotation",        &S::doImageRotation),
  choice("Rotation Type",         &S::imageRotationType, enableWhen(&S::doImageRotation, kChecked)),
  pair  ("Rotation Angle",        &S::imageRotation,        enableWhen(&S::doImageRotation, kChecked)),
  simple("Background Color",      Shape::Colour, &S::imageRotationBackColor, enableWhen(&S::doImageRotation, kChecked)),
  check ("Image Resize",          &S::doImageResize),
  number("Image Width",           &S::imageWidth,  Unit::PixelsPercent,      enableWhen(&S::doImageResize, kChecked), &S::imageWidthUnit),
  number("Image Height",          &S::imageHeight, Unit::PixelsPercent,      enableWhen(&S::doImageResize, kChecked), &S::imageHeightUnit),
  check ("Keep Aspect Ratio",     &S::keepAspectRatio,                       enableWhen(&S::doImageResize, kChecked)),
  choice("Resize Type",           &S::imageResizeType, enableWhen(&S::doImageResize, kChecked)),
  choice("Resize Algorithm",      &S::imageResizeAlgorithm, enableWhen(&S::doImageResize, kChecked)),
  check ("Image Flip Horizontal", &S::doImageFlipHorizontal),
  check ("Image Flip Vertical",   &S::doImageFlipVertical),
};

const PageRow kAdjustment[] = {
  pair  ("Image Brightness", &S::imageBrightness, {}, 100),
  pair  ("Image Contrast",   &S::imageContrast, {}, 100),
  gamma ("Image Gamma",      &S::imageGamma),
  check ("Image Invert",     &S::imageInvert),
  check ("Image Greyscale",  &S::doImageGreyscale),
  check ("Image Threshold",  &S::doImageThreshold),
  pair  ("Threshold Level",  &S::imageThreshold, enableWhen(&S::doImageThreshold, kChecked)),
};

const PageRow kFrame[] = {choice("Frame Type", &S::doFrame)};
const PageRow kFrameSolid[] = {
  number("Left",         &S::solidLeft,   Unit::Pixels),
  number("Right",        &S::solidRight,  Unit::Pixels),
  number("Top",          &S::solidTop,    Unit::Pixels),
  number("Bottom",       &S::solidBottom, Unit::Pixels),
  simple("Left Color",   Shape::Colour, &S::solidLeftColor),
  simple("Right Color",  Shape::Colour, &S::solidRightColor),
  simple("Top Color",    Shape::Colour, &S::solidTopColor),
  simple("Bottom Color", Shape::Colour, &S::solidBottomColor),
  pair  ("Opacity",      &S::solidOpacity),
};

const PageRow kWatermark[] = {choice("Watermark Type", &S::doWatermark)};

// The rows that place a watermark, alike for the text and the picture.
std::array<PageRow, 7> placementRows(const PlacementFields& f) {
  return {choice("Boundary", f.boundary),
          choice("Position", f.position),
          number("X-Offset", f.xOffset, Unit::Pixels),
          number("Y-Offset", f.yOffset, Unit::Pixels),
          pair  ("Rotation Angle", f.rotation),
          choice("Size", f.size),
          pair  ("Scale", f.scale, showWhen(f.size, bit(1)))};
}

// A watermark's own rows followed by its placement's.
template <std::size_t N>
std::array<PageRow, N + 7> withPlacement(const PageRow (&own)[N], const PlacementFields& placement) {
  std::array<PageRow, N + 7> rows{};
  const std::array<PageRow, 7> placed = placementRows(placement);
  std::copy(std::begin(own), std::end(own), rows.begin());
  std::copy(placed.begin(), placed.end(), rows.begin() + N);
  return rows;
}

const PageRow kTextOwn[] = {
  simple("Text",               Shape::Text, &S::text),
  list  ("Font",               Shape::FontList,   &S::font,      &S::fonts),
  number("Font Size",          &S::fontSize,    Unit::Points),
  number("Font Leading",       &S::fontLeading, Unit::Pixels),
  list  ("Font Color",         Shape::ColourList, &S::fontColor, &S::fontColors),
  choice("Font Style",         &S::fontStyle),
  choice("Font Effect",        &S::fontEffect),
  check ("Antialiasing",       &S::textAntialiasing),
  choice("Text Alignment",     &S::textAlignment),
  number("Text Padding",       &S::textPadding, Unit::Pixels),
  pair  ("Text Opacity",       &S::textOpacity),
  list  ("Background Color",   Shape::ColourList, &S::backColor, &S::backColors),
  pair  ("Background Opacity", &S::backOpacity),
};
const auto kWatermarkText = withPlacement(kTextOwn, kTextPlacement);
const PageRow kPictureOwn[] = {
  simple("Image",           Shape::PicturePath, &S::image),
  check ("Image Greyscale", &S::imageGreyscale),
  pair  ("Opacity",         &S::imageOpacity),
};
const auto kWatermarkImage = withPlacement(kPictureOwn, kPicturePlacement);

const PageRow kAdvanced[] = {
  simple("Filename Mask",       Shape::Text,     &S::filenameMask),
  choice("File Timestamp",      &S::fileTimestamp),
  simple("Custom Timestamp",    Shape::DateTime, &S::customTimestamp, enableWhen(&S::fileTimestamp, bit(FileTimestamp::Custom))),
  choice("Out Folders History", &S::outFoldersHistory),
  pair  ("Out Folders Number",  &S::outFoldersNumber),
  choice("Exists",              &S::existsPolicy),
  check ("Fsync",               &S::fsync),
  check ("Keep Subfolders",     &S::keepSubfolders, kHidden),
};

constexpr SectionRule kWhenFormat = {SectionRule::WhenFormat, 0};
constexpr SectionRule whenValue(int value) { return {SectionRule::WhenValue, bit(value)}; }

// A sub-page of the Input or Output page.
constexpr PageSection sub(int page, std::string_view key, std::span<const PageRow> rows) { return {page, key, rows, 40, 215, 0, kWhenFormat}; }

const PageSection kSections[] = {
  {0, "General",   kGeneral},
  {1, "Interface", kInterface},
  {2, "Input",     kInput},
  sub(2, "dds", kDdsIn), sub(2, "gif", kGifIn), sub(2, "ico", kIcoIn), sub(2, "raw", kRawIn), sub(2, "tiff", kTiffIn),
  {3, "Output",    kOutput},
  sub(3, "bmp", kBmpOut), sub(3, "dds", kDdsOut), sub(3, "exr", kExrOut), sub(3, "gif", kGifOut),
  sub(3, "hdr", kHdrOut), sub(3, "ico", kIcoOut), sub(3, "j2k", kJ2kOut), sub(3, "jng", kJngOut),
  sub(3, "jp2", kJp2Out), sub(3, "jpg", kJpgOut), sub(3, "jxr", kJxrOut), sub(3, "pbm", kPbmOut),
  sub(3, "pcx", kPcxOut), sub(3, "pfm", kPfmOut), sub(3, "pgm", kPgmOut), sub(3, "png", kPngOut),
  sub(3, "ppm", kPpmOut), sub(3, "psd", kPsdOut), sub(3, "tga", kTgaOut), sub(3, "tiff", kTiffOut),
  sub(3, "wbmp", kWbmpOut), sub(3, "webp", kWebpOut), sub(3, "xpm", kXpmOut),
  {4, "Transform",  kTransform, 0, 255, 375},
  {5, "Adjustment", kAdjustment},
  {6, "Frame",      kFrame},
  {6, "solid",      kFrameSolid, 40, 215, 310, whenValue(1)},
  {7, "Watermark",  kWatermark},
  {7, "text",       kWatermarkText, 40, 215, 610, whenValue(1)},
  {7, "image",      kWatermarkImage, 40, 215, 310, whenValue(2)},
  {8, "Advanced",   kAdvanced},
};
// clang-format on

}  // namespace

std::span<const std::string_view> pageKeys() { return kPageKeys; }

std::span<const PageSection> preferencesSections() { return kSections; }

}  // namespace tarvex
