#include "support/fake_opener.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace tarvex::test {

namespace fs = std::filesystem;

FakeOpener::FakeOpener() {
  fs::create_directories(dir_ / "calls");
  // Arguments are written NUL-separated into a file of their own per call,
  // renamed into place once complete.
  writeFile(dir_ / "xdg-open",
            "#!/bin/sh\n"
            "n=$(date +%s%N)-$$\n"
            "calls='" + (dir_ / "calls").string() + "'\n"
            "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$calls/.$n\" && mv \"$calls/.$n\" \"$calls/$n\"\n");
  chmod((dir_ / "xdg-open").c_str(), 0755);
  const char* path = std::getenv("PATH");
  oldPath_ = path ? path : "/usr/bin:/bin";
  setenv("PATH", (dir_.path().string() + ":" + oldPath_).c_str(), 1);
}

FakeOpener::~FakeOpener() { setenv("PATH", oldPath_.c_str(), 1); }

std::vector<std::vector<std::string>> FakeOpener::calls(std::size_t expected) {
  std::vector<fs::path> files;
  for (int i = 0; i < 500; ++i) {
    files.clear();
    for (const auto& entry : fs::directory_iterator(dir_ / "calls"))
      if (entry.path().filename().string().front() != '.') files.push_back(entry.path());
    if (files.size() >= expected) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::sort(files.begin(), files.end());
  std::vector<std::vector<std::string>> result;
  for (const fs::path& file : files) {
    std::vector<std::string> arguments;
    std::string data = readFile(file);
    for (size_t start = 0, end; (end = data.find('\0', start)) != std::string::npos; start = end + 1)
      arguments.push_back(data.substr(start, end - start));
    result.push_back(arguments);
  }
  return result;
}

void FakeOpener::clear() {
  for (const auto& entry : fs::directory_iterator(dir_ / "calls")) fs::remove(entry.path());
}

}  // namespace tarvex::test
