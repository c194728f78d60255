#include "persist/ini_file.h"

#include <algorithm>

#include "core/text.h"
#include "platform/atomic_file.h"

namespace tarvex {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineEnd = "\r\n";

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Three-way comparison of ASCII text without regard to letter case.
int compareIgnoreCase(std::string_view a, std::string_view b) {
  std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    unsigned char x = static_cast<unsigned char>(upperAscii(a[i]));
    unsigned char y = static_cast<unsigned char>(upperAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string_view dropLeadingBlanks(std::string_view text) {
  std::size_t begin = text.find_first_not_of(" \t");
  return begin == std::string_view::npos ? std::string_view() : text.substr(begin);
}

}  // namespace

IniFile::IniFile(std::string text) : text_(std::move(text)) { parse(); }

void IniFile::parse() {
  std::string_view all(text_);
  std::size_t position = all.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  std::optional<Span> group;
  while (position < all.size()) {
    std::size_t end = all.find('\n', position);
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(position, end - position);
    if (line.ends_with('\r')) line.remove_suffix(1);
    position = end + 1;

    std::string_view content = dropLeadingBlanks(line);
    if (content.empty() || content.front() == ';') continue;
    if (content.front() == '[') {
      content.remove_prefix(1);
      std::string_view name = trimBlanks(content.substr(0, content.find(']')));
      group = spanOf(name);
      headers_.push_back(*group);
    } else if (group) {
      addLine(content, *group);
    }
  }
  index_.resize(lines_.size());
  for (std::uint32_t i = 0; i < index_.size(); ++i) index_[i] = i;
  // A stable sort keeps file order among equal names, so the first occurrence
  // of a key is the first of its run.
  std::stable_sort(index_.begin(), index_.end(), [this](std::uint32_t a, std::uint32_t b) {
    const Line& la = lines_[a];
    int byGroup = compareIgnoreCase(piece(la.group), piece(lines_[b].group));
    if (byGroup != 0) return byGroup < 0;
    return compareIgnoreCase(piece(la.key), piece(lines_[b].key)) < 0;
  });
}

void IniFile::addLine(std::string_view line, Span group) {
  std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  std::string_view key = trimBlanks(line.substr(0, equals));
  if (key.empty()) return;
  std::string_view value = dropLeadingBlanks(line.substr(equals + 1));
  lines_.push_back(Line{group, spanOf(key), spanOf(value)});
}

IniFile::Span IniFile::spanOf(std::string_view part) const {
  // An empty piece may come without a position of its own.
  if (part.empty()) return Span{};
  return Span{static_cast<std::uint32_t>(part.data() - text_.data()), static_cast<std::uint32_t>(part.size())};
}

int IniFile::compare(const Line& line, std::string_view group, std::string_view key) const {
  int byGroup = compareIgnoreCase(piece(line.group), group);
  return byGroup != 0 ? byGroup : compareIgnoreCase(piece(line.key), key);
}

std::optional<std::string> IniFile::lookup(std::string_view group, std::string_view key) const {
  auto first = std::lower_bound(index_.begin(), index_.end(), 0,
                                [&](std::uint32_t at, int) { return compare(lines_[at], group, key) < 0; });
  if (first == index_.end() || compare(lines_[*first], group, key) != 0) return std::nullopt;
  return std::string(piece(lines_[*first].value));
}

bool IniFile::hasGroup(std::string_view group) const {
  return std::any_of(headers_.begin(), headers_.end(),
                     [&](Span name) { return compareIgnoreCase(piece(name), group) == 0; });
}

std::vector<IniEntry> IniFile::entriesOf(std::string_view group) const {
  std::vector<IniEntry> entries;
  for (const Line& line : lines_)
    if (compareIgnoreCase(piece(line.group), group) == 0) entries.push_back({piece(line.key), piece(line.value)});
  return entries;
}

std::optional<IniFile> readIniFile(const std::string& path) {
  std::optional<std::string> text = readFileText(path, kMaxIniBytes);
  if (!text) return std::nullopt;
  return IniFile(std::move(*text));
}

IniWriter::IniWriter() : text_(kByteOrderMark) { text_ += kLineEnd; }

void IniWriter::beginGroup(std::string_view name) {
  text_ += '[';
  text_ += name;
  text_ += ']';
  text_ += kLineEnd;
}

void IniWriter::writeKey(std::string_view key, std::string_view value) {
  text_ += key;
  text_ += " = ";
  for (char c : value)
    if (c != '\r' && c != '\n') text_ += c;
  text_ += kLineEnd;
}

void IniWriter::endGroup() {
  text_ += "; ";
  text_ += kLineEnd;
}

}  // namespace tarvex
