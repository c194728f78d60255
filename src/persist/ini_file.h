// The INI text of the preferences file and the profile files: groups in square
// brackets, "key = value" lines, ";" comment lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex {

// One "key = value" line: the key without blanks around it, the value without
// blanks before it (blanks at its end stay).
struct IniEntry {
  std::string_view key;
  std::string_view value;
};

// A parsed INI text. Reading rules: an optional UTF-8 byte-order mark; lines
// end in CR LF or LF; group and key names match without regard to ASCII
// letter case; a line whose first non-blank character is ";" is a comment;
// lines before the first group, and lines that are neither a group nor hold
// an "=", are ignored. A group that appears twice is read as one.
class IniFile {
 public:
  IniFile() = default;
  explicit IniFile(std::string text);

  // The value of the first `key` in `group`; nullopt when there is none.
  std::optional<std::string> lookup(std::string_view group, std::string_view key) const;

  // True when the text has a header for `group`.
  bool hasGroup(std::string_view group) const;

  // Every entry of `group` in file order, repeated keys included. The views
  // stay valid while this object lives.
  std::vector<IniEntry> entriesOf(std::string_view group) const;

 private:
  struct Span {
    std::uint32_t begin = 0, length = 0;  // a piece of text_
  };
  struct Line {
    Span group, key, value;
  };
  void parse();
  void addLine(std::string_view line, Span group);
  Span spanOf(std::string_view part) const;  // `part` lies inside text_
  std::string_view piece(Span span) const { return std::string_view(text_).substr(span.begin, span.length); }
  int compare(const Line& line, std::string_view group, std::string_view key) const;

  std::string text_;
  std::vector<Span> headers_;          // group names as they appear
  std::vector<Line> lines_;            // file order
  std::vector<std::uint32_t> index_;   // lines_ sorted by group, key and file order
};

// Files larger than this are read only this far: a preferences file is a few
// kilobytes, and a damaged or hostile one must not take the memory.
constexpr std::size_t kMaxIniBytes = 4u << 20;

// Reads and parses the file at `path`; nullopt when it cannot be opened.
std::optional<IniFile> readIniFile(const std::string& path);

// Builds INI text the way the preferences file is written: UTF-8 with a
// byte-order mark, one empty line first, CR LF line ends, "key = value"
// lines, and a "; " comment line closing every group.
class IniWriter {
 public:
  IniWriter();
  void beginGroup(std::string_view name);
  // Line breaks inside a value are left out: they would end the line and
  // turn the rest of the value into lines of their own.
  void writeKey(std::string_view key, std::string_view value);
  void endGroup();
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace tarvex
