#include "i18n/catalogue.h"

#include <algorithm>

namespace tarvex {

static MessageCatalogue catalogue;

static constexpr std::string_view kNoString = "%NO_STRING_ERROR%";
static constexpr std::string_view kGroupMarker = "_GROUP_";
static constexpr std::string_view kEndMarker = "_END_";
// Joins key and text into one sort key; it sorts below every printable
// character, so the order is the order of the keys except among equal keys.
static constexpr char kSortSeparator = '\x01';

static char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

static std::string upperCase(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), upperAscii);
  return result;
}

const MessageCatalogue& messageCatalogue() { return catalogue; }

// Number of groups and ordinary rows before the end of the table.
static void countRows(std::span<const CatalogueRow> table, std::size_t& groups, std::size_t& entries) {
  groups = 0;
  entries = 0;
  for (const CatalogueRow& row : table) {
    std::string key = upperCase(row.key);
    if (key == kEndMarker) return;
    if (key == kGroupMarker)
      ++groups;
    else
      ++entries;
  }
}

// Stores every row as its sort key in `keys`, group by group.
static void fillSlots(std::span<const CatalogueRow> table) {
  std::int32_t g = 0;
  std::int32_t n = 0;
  for (const CatalogueRow& row : table) {
    std::string key = upperCase(row.key);
    if (key == kEndMarker) break;
    if (key == kGroupMarker) {
      catalogue.groups[g].last = n;
      ++g;
      catalogue.groups[g].name = upperCase(row.text);
      catalogue.groups[g].first = n + 1;
      continue;
    }
    ++n;
    catalogue.keys[n] = key + kSortSeparator + std::string(row.text);
  }
  catalogue.groups[g].last = n;
}

// Sorts one group's slots, splits each sort key back into key and text, and
// builds the first-letter index over the sorted keys.
static void sortGroup(CatalogueGroup& group) {
  auto begin = catalogue.keys.begin();
  std::sort(begin + group.first, begin + group.last + 1);
  int c = 0;
  for (std::int32_t i = group.first; i <= group.last; ++i) {
    std::string& joined = catalogue.keys[i];
    std::size_t split = joined.find(kSortSeparator);
    catalogue.texts[i] = joined.substr(split + 1);
    joined.resize(split);
    if (joined.empty()) continue;
    int code = static_cast<unsigned char>(joined[0]);
    if (code != c) {
      c = code;
      group.firstLetter[c] = i;
    }
  }
}

bool LoadCatalogue(std::span<const CatalogueRow> table) {
  std::size_t groupCount = 0;
  std::size_t entryCount = 0;
  countRows(table, groupCount, entryCount);
  catalogue = MessageCatalogue{};
  catalogue.groups.resize(groupCount + 1);
  catalogue.keys.resize(entryCount + 1);
  catalogue.texts.resize(entryCount + 1);
  fillSlots(table);
  for (std::size_t g = 1; g < catalogue.groups.size(); ++g) {
    if (catalogue.groups[g].first <= catalogue.groups[g].last) sortGroup(catalogue.groups[g]);
  }
  return true;
}

bool LoadCatalogue() { return LoadCatalogue(englishTable()); }

// Slot of the group named `name` (upper case), through the one-slot cache;
// 0 when there is none.
static std::int32_t findGroup(const std::string& name) {
  if (catalogue.groups[catalogue.lastGroup].name == name) return catalogue.lastGroup;
  catalogue.lastGroup = 0;
  for (std::size_t g = 1; g < catalogue.groups.size(); ++g) {
    if (catalogue.groups[g].name == name) {
      catalogue.lastGroup = static_cast<std::int32_t>(g);
      break;
    }
  }
  return catalogue.lastGroup;
}

std::string LookupText(std::string_view group, std::string_view key) {
  if (catalogue.groups.empty() || key.empty()) return std::string(kNoString);
  std::int32_t g = findGroup(upperCase(group));
  if (g == 0) return std::string(kNoString);
  const CatalogueGroup& found = catalogue.groups[g];
  std::string wanted = upperCase(key);
  // Keys are sorted, so the scan from the first key with this first letter
  // ends at the first key that sorts after the wanted one.
  for (std::int32_t i = found.firstLetter[static_cast<unsigned char>(wanted[0])]; i != 0 && i <= found.last;
       ++i) {
    int order = wanted.compare(catalogue.keys[i]);
    if (order == 0) return catalogue.texts[i];
    if (order < 0) break;
  }
  return std::string(kNoString);
}

static bool matchesAt(std::string_view text, std::size_t at, std::string_view placeholder) {
  if (text.size() - at < placeholder.size()) return false;
  for (std::size_t i = 0; i < placeholder.size(); ++i) {
    if (upperAscii(text[at + i]) != upperAscii(placeholder[i])) return false;
  }
  return true;
}

// Replaces every occurrence of `placeholder` (any letter case) by `value`;
// the inserted value is not searched again.
static std::string replaceAll(std::string_view text, std::string_view placeholder, std::string_view value) {
  std::string result;
  result.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (matchesAt(text, i, placeholder)) {
      result += value;
      i += placeholder.size();
    } else {
      result += text[i++];
    }
  }
  return result;
}

std::string FormatText(std::string_view text, std::string_view s1, std::string_view s2, std::string_view s3,
                       std::string_view s4) {
  // clang-format off
  const std::string_view steps[][2] = {
      {"%s1%", s1},
      {"%s2%", s2},
      {"%s3%", s3},
      {"%s4%", s4},
  };
  // clang-format on
  std::string result(text);
  for (const auto& [placeholder, value] : steps) {
    if (!value.empty()) result = replaceAll(result, placeholder, value);
  }
  return result;
}

}  // namespace tarvex
