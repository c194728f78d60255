#include "persist/preferences.h"

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "core/formats.h"
#include "core/program.h"
#include "persist/ini_file.h"
#include "platform/atomic_file.h"
#include "persist/session.h"

namespace tarvex {

namespace {

// The keys a format adds to its group when it is one of the offered formats.
struct FormatKeys {
  std::string_view format;
  std::array<std::string_view, 5> keys;  // unused places stay empty
};

// clang-format off
constexpr FormatKeys kInputFormatKeys[] = {
  {"dds",  {"DDS Load As"}},
  {"gif",  {"GIF Frame Loading"}},
  {"ico",  {"ICO Frame Loading"}},
  {"raw",  {"RAW Load As", "RAW Header Size", "RAW Image Width", "RAW Image Height", "RAW Tone Mapping"}},
  {"tiff", {"TIFF Frame Loading"}},
};

constexpr FormatKeys kOutputFormatKeys[] = {
  {"bmp",  {"BMP BPP", "BMP Compression", "BMP Color Table"}},
  {"dds",  {"DDS BPP"}},
  {"exr",  {"EXR BPP", "EXR Compression"}},
  {"gif",  {"GIF BPP"}},
  {"hdr",  {"HDR BPP"}},
  {"ico",  {"ICO BPP"}},
  {"j2k",  {"J2K BPP"}},
  {"jng",  {"JNG BPP"}},
  {"jp2",  {"JP2 BPP"}},
  {"jpg",  {"JPG BPP", "JPG Quality", "JPG Chroma", "JPG Save As"}},
  {"jxr",  {"JXR BPP"}},
  {"pbm",  {"PBM BPP"}},
  {"pcx",  {"PCX BPP"}},
  {"pfm",  {"PFM BPP"}},
  {"pgm",  {"PGM BPP"}},
  {"png",  {"PNG BPP", "PNG Compression", "PNG Interlaced"}},
  {"ppm",  {"PPM BPP"}},
  {"psd",  {"PSD BPP"}},
  {"tga",  {"TGA BPP", "TGA Compression"}},
  {"tiff", {"TIFF BPP", "TIFF Compression", "TIFF Color Model"}},
  {"wbmp", {"WBMP BPP"}},
  {"webp", {"WEBP BPP"}},
  {"xpm",  {"XPM BPP"}},
};
// clang-format on

// A group whose format-specific keys follow the offered format list.
struct FormatGroup {
  std::string_view group;
  std::span<const FormatKeys> keys;
  const std::vector<std::string>& (*offered)();
};

const std::vector<std::string>& offeredInputs() { return formats().inputExtensions; }
const std::vector<std::string>& offeredOutputs() { return formats().outputExtensions; }

const FormatGroup kFormatGroups[] = {
    {"Input", kInputFormatKeys, offeredInputs},
    {"Output", kOutputFormatKeys, offeredOutputs},
};

const FormatGroup* formatGroupOf(std::string_view group) {
  for (const FormatGroup& entry : kFormatGroups)
    if (entry.group == group) return &entry;
  return nullptr;
}

bool isFormatKey(const FormatGroup& group, std::string_view key) {
  for (const FormatKeys& format : group.keys)
    for (std::string_view name : format.keys)
      if (!name.empty() && name == key) return true;
  return false;
}

void writeRow(IniWriter& writer, const ConversionSettings& s, std::string_view group, std::string_view key) {
  if (const SettingDescriptor* row = findSetting(group, key)) writer.writeKey(row->key, settingToText(s, *row));
}

// Walks the offered list and writes each listed format's keys, in list order.
void writeFormatKeys(IniWriter& writer, const ConversionSettings& s, const FormatGroup& group) {
  for (const std::string& offered : group.offered())
    for (const FormatKeys& format : group.keys)
      if (format.format == offered)
        for (std::string_view key : format.keys)
          if (!key.empty()) writeRow(writer, s, group.group, key);
}

// The Window group keeps its header and comment line even when its keys are left out.
bool isWritten(const ConversionSettings& s, const SettingDescriptor& row, const FormatGroup* formatGroup) {
  if (row.group == "Window") return s.saveWindowPosition == 1;
  return !(formatGroup && isFormatKey(*formatGroup, row.key));
}

// Writes the rows of one group, which starts at `rows.front()`; returns how many rows it held.
std::size_t writeGroup(IniWriter& writer, const ConversionSettings& s, std::span<const SettingDescriptor> rows) {
  std::string_view group = rows.front().group;
  const FormatGroup* formatGroup = formatGroupOf(group);
  writer.beginGroup(group);
  std::size_t count = 0;
  for (; count < rows.size() && rows[count].group == group; ++count)
    if (isWritten(s, rows[count], formatGroup)) writer.writeKey(rows[count].key, settingToText(s, rows[count]));
  if (formatGroup) writeFormatKeys(writer, s, *formatGroup);
  writer.endGroup();
  return count;
}

// Values are kept as read, to be written back as they were; the ranges marked
// for loading are those of values the program takes as they stand (a window
// width of 999999999 would be a window of gigabytes).
bool isClampedOnLoad(const SettingDescriptor& row) { return row.range.bounded() && row.range.clampOnLoad; }

}  // namespace

void readPreferences(const IniFile& file, ConversionSettings& s) {
  for (const SettingDescriptor& row : settingTable()) {
    std::optional<std::string> value = file.lookup(row.group, row.key);
    setSettingFromText(s, row, value ? *value : defaultTextOf(row, false, true));
    if (isClampedOnLoad(row)) clampSetting(s, row);
  }
}

void migratePreferences(ConversionSettings& s) {
  // Layouts before 11 kept the extension out of the mask.
  if (s.cfg < 11 && s.filenameMask.find("%ext%") == std::string::npos) s.filenameMask += ".%ext%";
  // From layout 14 on, the RAW load modes other than 0 are numbered two higher.
  if (s.cfg < 14 && s.rawLoadAs != 0) s.rawLoadAs += 2;
}

std::string preferencesText(const ConversionSettings& s) {
  ConversionSettings saved = s;
  saved.cfg = kPreferencesLayout;
  IniWriter writer;
  std::span<const SettingDescriptor> rows = settingTable();
  while (!rows.empty()) rows = rows.subspan(writeGroup(writer, saved, rows));
  return writer.text();
}

bool LoadPreferences(const std::string& path) {
  std::optional<IniFile> file = readIniFile(path);
  if (file)
    readPreferences(*file, settings());
  else
    applyDefaults(false);
  migratePreferences(settings());
  return file.has_value();
}

bool LoadPreferences() { return LoadPreferences(programPaths().preferencesPath); }

bool SavePreferences(const std::string& path) { return replaceFileContents(path, preferencesText(settings())); }

bool SavePreferences() { return SavePreferences(programPaths().preferencesPath); }

}  // namespace tarvex
