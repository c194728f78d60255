#include "cli/notices.h"

#include <algorithm>
#include <filesystem>

#include "platform/console.h"
#include "platform/paths.h"

namespace tarvex {

void printWarning(std::string_view text) { writeErrorLine("tarvex: warning: " + std::string(text)); }

void printReason(std::string_view text) { writeErrorLine("tarvex: " + std::string(text)); }

std::string fileProblem(const std::string& path) {
  if (!fileExists(path)) return "does not exist";
  if (isFolder(path)) return "is a folder";
  if (!isRegularFile(path)) return "is not a regular file";
  if (fileSize(path) <= 0) return "is empty";
  return {};
}

std::string folderProblem(const std::string& path) {
  // "file/" names nothing at all: the entry is asked for without its slash.
  std::string entry = path;
  while (entry.size() > 1 && entry.back() == '/') entry.pop_back();
  if (!fileExists(entry)) return "does not exist";
  if (isRegularFile(entry)) return "is a file";
  if (!isFolder(entry)) return "is not a folder";
  return {};
}

std::string absolutePath(const std::string& path) {
  std::filesystem::path full = path.starts_with("/") ? path : currentFolder() + path;
  return full.lexically_normal().string();
}

std::string joinWords(const std::vector<std::string>& words, std::string_view separator) {
  std::string text;
  for (const std::string& word : words) {
    if (!text.empty()) text += separator;
    text += word;
  }
  return text;
}

int editDistance(std::string_view a, std::string_view b) {
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
  for (size_t i = 0; i <= n; ++i) d[i][0] = static_cast<int>(i);
  for (size_t j = 0; j <= m; ++j) d[0][j] = static_cast<int>(j);
  for (size_t i = 1; i <= n; ++i)
    for (size_t j = 1; j <= m; ++j) {
      const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[n][m];
}

}  // namespace tarvex
