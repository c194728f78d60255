#include "gfx/theme_config.h"

#include <algorithm>

namespace tarvex {

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Position of `needle` in `text` at or after `from`, ignoring ASCII case.
std::size_t findIgnoringCase(std::string_view text, std::string_view needle, std::size_t from = 0) {
  if (from > text.size()) return std::string_view::npos;
  auto same = [](char a, char b) { return lowerAscii(a) == lowerAscii(b); };
  auto hit = std::search(text.begin() + from, text.end(), needle.begin(), needle.end(), same);
  return hit == text.end() && !needle.empty() ? std::string_view::npos
                                              : static_cast<std::size_t>(hit - text.begin());
}

std::string_view trim(std::string_view text, std::string_view characters) {
  std::size_t first = text.find_first_not_of(characters);
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(characters);
  return text.substr(first, last - first + 1);
}

// The second "="-separated field of a line.
std::string_view secondField(std::string_view line) {
  std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return {};
  std::string_view rest = line.substr(equals + 1);
  return rest.substr(0, rest.find('='));
}

}  // namespace

std::string themeConfigValue(std::string_view text, std::string_view section, std::string_view key) {
  std::size_t start = findIgnoringCase(text, "[" + std::string(section) + "]");
  if (start == std::string_view::npos) return {};
  std::size_t end = std::min(text.find('[', start + 1), text.size());
  std::size_t line = findIgnoringCase(text, "\r\n" + std::string(key), start);
  if (line == std::string_view::npos || line >= end) return {};
  line += 2;
  std::size_t lineEnd = std::min(text.find("\r\n", line), text.size());
  std::string_view value = secondField(text.substr(line, lineEnd - line));
  return std::string(trim(trim(value, " "), "\t\r\n"));
}

std::string themeEntryName(std::string_view value, int size) {
  if (findIgnoringCase(value, ".png") != std::string_view::npos) return std::string(value);
  return std::string(value) + "_" + std::to_string(size) + ".png";
}

}  // namespace tarvex
