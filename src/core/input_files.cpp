#include "core/input_files.h"

#include <zlib.h>

#include "core/formats.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/paths.h"

namespace tarvex {

namespace {

// Two folders are the same when their upper-cased texts have the same CRC-32.
uLong folderKey(std::string_view folder) {
  std::string upper = toUpperAscii(folder);
  return crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(upper.data()), static_cast<uInt>(upper.size()));
}

}  // namespace

bool IsAcceptedExtension(std::string_view extension) {
  for (const std::string& accepted : formats().inputFileExtensions)
    if (accepted == extension) return true;
  return false;
}

std::string RelativeSubfolder(std::string_view path, std::string_view base) {
  if (path.empty() || base.empty()) return {};
  std::string folder = folderPart(path);
  if (folder.find(base) == std::string::npos) return {};
  for (size_t at; (at = folder.find(base)) != std::string::npos;) folder.erase(at, base.size());
  return folder;
}

namespace {

// A size that cannot be read (no such file, a folder) does not refuse a file
// here: the worker then counts it as not converted.
bool isInputCandidate(const std::string& path) {
  return fileSize(path) != 0 && IsAcceptedExtension(toLowerAscii(extensionPart(path)));
}

}  // namespace

bool SetInputFile(const std::string& path, const std::string& baseFolder, InputList& inputs) {
  if (!isInputCandidate(path)) return false;
  inputs.clear();
  inputs[path] = RelativeSubfolder(path, baseFolder);
  return true;
}

int SetInputFiles(const std::vector<std::string>& paths, const std::string& baseFolder, InputList& inputs) {
  inputs.clear();
  for (const std::string& path : paths)
    if (isInputCandidate(path)) inputs[path] = RelativeSubfolder(path, baseFolder);
  return static_cast<int>(inputs.size());
}

std::string RecentOutputFolder(const ConversionSettings& s, int i) {
  std::vector<std::string> fields = splitText(s.recentOutFolders, '\t');
  if (i < 0 || static_cast<size_t>(i) >= fields.size()) return {};
  return std::string(trimBlanks(fields[static_cast<size_t>(i)]));
}

bool AddRecentOutputFolder(ConversionSettings& s, const std::string& folder) {
  if (folder.empty()) return false;
  const int limit = s.outFoldersNumber;
  const uLong key = folderKey(folder);
  std::string list = folder;
  int count = 1;
  for (int i = 0; i < limit; ++i) {
    std::string entry = RecentOutputFolder(s, i);
    if (entry.empty() || count >= limit) continue;
    if (folderKey(entry) != key) {
      list += "\t" + entry;
      ++count;
    }
  }
  s.recentOutFolders = list;
  return true;
}

}  // namespace tarvex
