#include "i18n/catalogue.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace tarvex {

static MessageCatalogue catalogue;

static constexpr std::string_view kNoString = "%NO_STRING_ERROR%";
static constexpr std::string_view kGroupMarker = "_GROUP_";
static constexpr std::string_view kEndMarker = "_END_";

static char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

static std::string upperCase(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), upperAscii);
  return result;
}

// LoadCatalogue() leaves the built-in table here, to be built on the first
// lookup: a quiet console run never needs a text.
static std::atomic<bool> builtInPending{false};
static std::mutex buildLock;

static bool buildCatalogue(std::span<const CatalogueRow> table);

static void buildPendingCatalogue() {
  if (!builtInPending.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> guard(buildLock);
  if (builtInPending.load(std::memory_order_relaxed)) buildCatalogue(englishTable());
  builtInPending.store(false, std::memory_order_release);
}

const MessageCatalogue& messageCatalogue() {
  buildPendingCatalogue();
  return catalogue;
}

static bool isMarker(std::string_view key, std::string_view marker) {
  return key.size() == marker.size() &&
         std::equal(key.begin(), key.end(), marker.begin(), [](char a, char b) { return upperAscii(a) == b; });
}

// The rows before the end of the table.
static std::span<const CatalogueRow> rowsBeforeEnd(std::span<const CatalogueRow> table) {
  auto end = std::find_if(table.begin(), table.end(),
                          [](const CatalogueRow& row) { return isMarker(row.key, kEndMarker); });
  return table.first(static_cast<std::size_t>(end - table.begin()));
}

// One ordinary row, in the order its group is sorted in: by key, and among
// equal keys by text.
struct SortedRow {
  std::string key;  // upper case
  std::string_view text;
  bool operator<(const SortedRow& other) const {
    int order = key.compare(other.key);
    return order != 0 ? order < 0 : text < other.text;
  }
};

// Sorts one group's rows into its slots and builds the first-letter index
// over the sorted keys.
static void fillGroup(CatalogueGroup& group, std::vector<SortedRow>& rows) {
  std::sort(rows.begin(), rows.end());
  int c = 0;
  std::int32_t i = group.first;
  for (SortedRow& row : rows) {
    catalogue.texts[i] = std::string(row.text);
    catalogue.keys[i] = std::move(row.key);
    const std::string& key = catalogue.keys[i];
    if (!key.empty() && static_cast<unsigned char>(key[0]) != c) {
      c = static_cast<unsigned char>(key[0]);
      group.firstLetter[c] = i;
    }
    ++i;
  }
  rows.clear();
}

static bool buildCatalogue(std::span<const CatalogueRow> table) {
  std::span<const CatalogueRow> rows = rowsBeforeEnd(table);
  auto groupCount = static_cast<std::size_t>(
      std::count_if(rows.begin(), rows.end(), [](const CatalogueRow& row) { return isMarker(row.key, kGroupMarker); }));
  catalogue = MessageCatalogue{};
  catalogue.groups.resize(groupCount + 1);
  catalogue.keys.resize(rows.size() - groupCount + 1);
  catalogue.texts.resize(rows.size() - groupCount + 1);
  // Rows before the first group marker make up the unnamed group 0.
  std::vector<SortedRow> pending;
  std::int32_t g = 0;
  std::int32_t n = 0;
  for (const CatalogueRow& row : rows) {
    if (!isMarker(row.key, kGroupMarker)) {
      ++n;
      pending.push_back({upperCase(row.key), row.text});
      continue;
    }
    catalogue.groups[g].last = n;
    fillGroup(catalogue.groups[g], pending);
    ++g;
    catalogue.groups[g].name = upperCase(row.text);
    catalogue.groups[g].first = n + 1;
  }
  catalogue.groups[g].last = n;
  fillGroup(catalogue.groups[g], pending);
  return true;
}

bool LoadCatalogue(std::span<const CatalogueRow> table) {
  std::lock_guard<std::mutex> guard(buildLock);
  builtInPending.store(false, std::memory_order_release);
  return buildCatalogue(table);
}

bool LoadCatalogue() {
  builtInPending.store(true, std::memory_order_release);
  return true;
}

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
  buildPendingCatalogue();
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
