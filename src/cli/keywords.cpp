#include "cli/keywords.h"

#include <span>

#include "core/text.h"

namespace tarvex {

namespace {

struct Keyword {
  std::string_view word;
  int value;
};

// clang-format off
constexpr Keyword kDdsLoad[]      = {{"AUTO", 0}, {"BGRA", 1}, {"RGBA", 2}};
constexpr Keyword kRawLoad[]      = {{"AUTO", 0}, {"8", 1}, {"16", 2}, {"24", 3}, {"48HS", 4}, {"48", 5}};
constexpr Keyword kFrameLoading[] = {{"ALL", 0}, {"FIRST", 1}, {"MIDDLE", 2}, {"LAST", 3}, {"RANDOM", 4}};
constexpr Keyword kToneMapping[]  = {{"NONE", 0}, {"LINEAR", 1}, {"AL", 2}, {"DRR", 3}, {"GD", 4}};
constexpr Keyword kCompression[]  = {{"NONE", 0}, {"RLE", 1}, {"ZIP", 1}, {"PIZ", 2}, {"PXR24", 3}, {"B44", 4},
                                     {"ZLIB1", 1}, {"ZLIB6", 2}, {"ZLIB9", 3}, {"CCITTFAX3", 1}, {"CCITTFAX4", 2},
                                     {"PACKBITS", 3}, {"DEFLATE", 4}, {"ADOBEDEFLATE", 5}, {"LZW", 6},
                                     {"JPEG", 7}, {"LOGLUV", 8}};
constexpr Keyword kColorTable[]   = {{"AUTO", 0}, {"EXACT", 1}};
constexpr Keyword kColorModel[]   = {{"RGB", 0}, {"CMYK", 1}, {"LAB", 2}};
constexpr Keyword kChroma[]       = {{"NONE", 0}, {"LOW", 1}, {"MEDIUM", 2}, {"HIGH", 3}};
constexpr Keyword kJpegSaveAs[]   = {{"STANDARD", 0}, {"SIMPLE", 1}, {"OPTIMIZED", 2}, {"PROGRESSIVE", 3}};
constexpr Keyword kRotationType[] = {{"SIMPLE", 0}, {"ADVANCED", 1}};
constexpr Keyword kUnit[]         = {{"PIXELS", 0}, {"PERCENT", 1}};
constexpr Keyword kResizeType[]   = {{"ALLIMAGES", 0}, {"LARGEIMAGES", 1}};
constexpr Keyword kAlgorithm[]    = {{"BOX", 0}, {"BILINEAR", 1}, {"BSPLINE", 2}, {"BICUBIC", 3},
                                     {"CATMULLROM", 4}, {"LANCZOS", 5}};
constexpr Keyword kFrameType[]    = {{"NONE", 0}, {"SOLID", 1}};
constexpr Keyword kWatermark[]    = {{"NONE", 0}, {"TEXT", 1}, {"IMAGE", 2}};
constexpr Keyword kFontStyle[]    = {{"REGULAR", 0}, {"BOLD", 1}, {"ITALIC", 2}, {"BOLDITALIC", 3}};
constexpr Keyword kFontEffect[]   = {{"NONE", 0}, {"UNDERLINE", 1}, {"STRIKETHROUGHT", 2}};
constexpr Keyword kAlignment[]    = {{"LEFT", 0}, {"CENTER", 1}, {"RIGHT", 2}};
constexpr Keyword kBoundary[]     = {{"IMAGE", 0}, {"FRAME", 1}};
constexpr Keyword kPosition[]     = {{"TOPLEFT", 0}, {"TOPCENTER", 1}, {"TOPRIGHT", 2}, {"MIDDLELEFT", 3},
                                     {"MIDDLECENTER", 4}, {"MIDDLERIGHT", 5}, {"BOTTOMLEFT", 6},
                                     {"BOTTOMCENTER", 7}, {"BOTTOMRIGHT", 8}};
constexpr Keyword kSizeMode[]     = {{"FIXED", 0}};
constexpr Keyword kTimestamp[]    = {{"CURRENT", 0}, {"ORIGINAL", 1}, {"CUSTOM", 2}};

const std::span<const Keyword> kTables[] = {
  kDdsLoad, kRawLoad, kFrameLoading, kToneMapping, kCompression, kColorTable, kColorModel, kChroma,
  kJpegSaveAs, kRotationType, kUnit, kResizeType, kAlgorithm, kFrameType, kWatermark, kFontStyle,
  kFontEffect, kAlignment, kBoundary, kPosition, kSizeMode, kTimestamp,
};

// Each format's own list of compression methods, in the order of their numbers.
constexpr std::string_view kBmpCompression[]  = {"NONE", "RLE"};
constexpr std::string_view kExrCompression[]  = {"NONE", "ZIP", "PIZ", "PXR24", "B44"};
constexpr std::string_view kPngCompression[]  = {"NONE", "ZLIB1", "ZLIB6", "ZLIB9"};
constexpr std::string_view kTgaCompression[]  = {"NONE", "RLE"};
constexpr std::string_view kTiffCompression[] = {"NONE", "CCITTFAX3", "CCITTFAX4", "PACKBITS", "DEFLATE",
                                                 "ADOBEDEFLATE", "LZW", "JPEG", "LOGLUV"};
// clang-format on

std::span<const std::string_view> compressionList(std::string_view formatKey) {
  if (formatKey == "bmp") return kBmpCompression;
  if (formatKey == "exr") return kExrCompression;
  if (formatKey == "png") return kPngCompression;
  if (formatKey == "tga") return kTgaCompression;
  if (formatKey == "tiff") return kTiffCompression;
  return {};
}

std::span<const Keyword> table(int number) {
  if (number < 0 || static_cast<size_t>(number) >= std::size(kTables)) return {};
  return kTables[number];
}

const Keyword* findKeyword(std::string_view text, int number) {
  const std::string upper = toUpperAscii(text);
  for (const Keyword& keyword : table(number))
    if (keyword.word == upper) return &keyword;
  return nullptr;
}

}  // namespace

int keywordValue(std::string_view text, int tableNumber) {
  const Keyword* keyword = findKeyword(text, tableNumber);
  return keyword ? keyword->value : 0;
}

bool isKeyword(std::string_view text, int tableNumber) { return findKeyword(text, tableNumber) != nullptr; }

std::vector<std::string> keywordWords(int tableNumber, std::string_view formatKey) {
  std::vector<std::string> words;
  if (tableNumber == kCompressionTable) {
    for (std::string_view word : compressionList(formatKey)) words.emplace_back(word);
  } else {
    for (const Keyword& keyword : table(tableNumber)) words.emplace_back(keyword.word);
  }
  return words;
}

std::string keywordName(int value, int tableNumber, std::string_view formatKey) {
  if (tableNumber == kCompressionTable) {
    std::span<const std::string_view> list = compressionList(formatKey);
    return value >= 0 && static_cast<size_t>(value) < list.size() ? std::string(list[static_cast<size_t>(value)])
                                                                   : std::string();
  }
  for (const Keyword& keyword : table(tableNumber))
    if (keyword.value == value) return std::string(keyword.word);
  return {};
}

}  // namespace tarvex
