#include "core/json_lines.h"

#include <cstdio>

namespace tarvex {

const char* fileStatusWord(FileStatus status) {
  switch (status) {
    case FileStatus::Converted: return "converted";
    case FileStatus::Skipped: return "skipped";
    case FileStatus::Failed: return "failed";
  }
  return "failed";
}

namespace {

std::string hexEscape(const char* form, unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, form, value);
  return text;
}

// Length of the valid UTF-8 sequence at the start of `s`, 0 when there is
// none: no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t utf8Length(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (lead < 0xC2 || lead > 0xF4 || s.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  const unsigned char second = byte(1);
  if (lead == 0xE0 && second < 0xA0) return 0;  // overlong
  if (lead == 0xED && second > 0x9F) return 0;  // a surrogate
  if (lead == 0xF0 && second < 0x90) return 0;  // overlong
  if (lead == 0xF4 && second > 0x8F) return 0;  // above U+10FFFF
  return length;
}

void appendEscapedAscii(std::string& out, char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    default: break;
  }
  if (static_cast<unsigned char>(c) < 0x20) out += hexEscape("\\u%04x", static_cast<unsigned char>(c));
  else out += c;
}

std::string stringOrNull(const std::string& text) { return text.empty() ? "null" : jsonString(text); }

std::string stringList(const std::vector<std::string>& texts) {
  std::string list = "[";
  for (const std::string& text : texts) list += (list.size() > 1 ? "," : "") + jsonString(text);
  return list + "]";
}

}  // namespace

std::string jsonString(std::string_view bytes) {
  std::string out = "\"";
  while (!bytes.empty()) {
    const unsigned char c = static_cast<unsigned char>(bytes[0]);
    std::size_t length = c < 0x80 ? 1 : utf8Length(bytes);
    if (c < 0x80) appendEscapedAscii(out, bytes[0]);
    else if (length > 0) out.append(bytes.substr(0, length));
    else {
      out += hexEscape("\\udc%02x", c);
      length = 1;
    }
    bytes.remove_prefix(length);
  }
  return out + "\"";
}

std::string fileRecordJson(const FileRecord& r) {
  const bool sized = r.width > 0 && r.height > 0;
  return "{\"input\":" + jsonString(r.input) + ",\"output\":" + stringOrNull(r.output) + ",\"status\":\"" +
         fileStatusWord(r.status) + "\",\"reason\":" + stringOrNull(r.reason) +
         ",\"width\":" + (sized ? std::to_string(r.width) : "null") +
         ",\"height\":" + (sized ? std::to_string(r.height) : "null") +
         ",\"bytes\":" + (r.bytes >= 0 ? std::to_string(r.bytes) : "null") + ",\"ms\":" + std::to_string(r.ms) +
         ",\"warnings\":" + stringList(r.warnings) + "}";
}

std::string summaryJson(const RunSummary& s) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", s.seconds);
  return "{\"added\":" + std::to_string(s.added) + ",\"converted\":" + std::to_string(s.converted) +
         ",\"skipped\":" + std::to_string(s.skipped) + ",\"failed\":" + std::to_string(s.failed) +
         ",\"seconds\":" + seconds + "}";
}

}  // namespace tarvex
