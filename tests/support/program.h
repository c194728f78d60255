// Helpers for tests that run the built program as a user would.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarvex::test {

// A temporary folder removed at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

struct RunResult {
  int status = -1;          // exit status, or -1 when the program did not exit normally
  std::string out;          // standard output
  std::string err;          // standard error
  std::vector<std::string> lines() const;  // standard output split into lines
};

// Path of the built executable.
std::string programPath();
// The source tree and the build folder.
std::string sourceDir();
std::string buildDir();

// Runs the program with args; HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR point into
// `home` so a test never touches the real home folder. Standard input is empty
// unless `input` is given. The working directory is `cwd` when not empty.
RunResult runProgram(const std::vector<std::string>& args, const TempDir& home,
                     const std::string& cwd = "", const std::string& input = "");

// A limit the child runs under: `resource` of setrlimit (RLIMIT_AS,
// RLIMIT_FSIZE, ...) at `bytes`; none when resource is -1. Under a file size
// limit a write past it fails with EFBIG instead of ending the process.
struct ChildLimit {
  int resource = -1;
  unsigned long bytes = 0;
};

// Starts the program with `args` without waiting: HOME and the XDG folders
// in `home` (made when missing), standard input and output on /dev/null,
// standard error into `errFile` or nowhere, in `cwd` when given.
int startProgram(const std::vector<std::string>& args, const std::filesystem::path& home,
                 const std::filesystem::path& errFile = {}, const std::filesystem::path& cwd = {},
                 ChildLimit limit = {});

// Waits for a started program: its exit status, or 128 + the signal that ended it.
int waitForProgram(int pid);

std::string readFile(const std::filesystem::path& path);

// True when files of `folder` can be made unnamed (O_TMPFILE), as the
// program's saves do where they can: elsewhere a save writes under a hidden
// temporary name from the start, and a killed one leaves that name behind.
bool writesUnnamedFilesIn(const std::filesystem::path& folder);
// The hidden name of a save's temporary file.
bool isTemporaryName(const std::string& name);
void writeFile(const std::filesystem::path& path, const std::string& data);

}  // namespace tarvex::test
