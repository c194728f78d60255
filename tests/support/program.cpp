#include "support/program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tarvex::test {

namespace fs = std::filesystem;

namespace {

// In a forked child: becomes the program with `args`.
[[noreturn]] void execProgram(const std::vector<std::string>& args) {
  std::vector<std::string> all{programPath()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

}  // namespace

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "tarvex-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::vector<std::string> RunResult::lines() const {
  std::vector<std::string> result;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

static std::string envOr(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

std::string programPath() { return envOr("TARVEX_BINARY", TARVEX_BINARY); }
std::string sourceDir() { return envOr("TARVEX_SOURCE_DIR", TARVEX_SOURCE_DIR); }
std::string buildDir() { return envOr("TARVEX_BUILD_DIR", TARVEX_BUILD_DIR); }

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool writesUnnamedFilesIn(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
}

bool isTemporaryName(const std::string& name) { return name.starts_with(".tarvex-") && name.ends_with(".tmp"); }

void writeFile(const fs::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

RunResult runProgram(const std::vector<std::string>& args, const TempDir& home,
                     const std::string& cwd, const std::string& input) {
  fs::create_directories(home / "config");
  fs::create_directories(home / "runtime");
  fs::permissions(home / "runtime", fs::perms::owner_all);
  // Each run has its own capture files, so runs may overlap.
  static std::atomic<int> runNumber{0};
  std::string tag = std::to_string(getpid()) + "-" + std::to_string(runNumber++);
  fs::path inFile = home / (".stdin-" + tag), outFile = home / (".stdout-" + tag), errFile = home / (".stderr-" + tag);
  writeFile(inFile, input);

  pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
    int in = open(inFile.c_str(), O_RDONLY);
    int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    execProgram(args);
  }
  RunResult result;
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  result.out = readFile(outFile);
  result.err = readFile(errFile);
  fs::remove(inFile);
  fs::remove(outFile);
  fs::remove(errFile);
  return result;
}

int startProgram(const std::vector<std::string>& args, const fs::path& home, const fs::path& errFile,
                 const fs::path& cwd, ChildLimit limit) {
  fs::create_directories(home / "config");
  fs::create_directories(home / "runtime");
  pid_t pid = fork();
  if (pid != 0) return pid;
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
  int null = open("/dev/null", O_RDWR);
  int err = errFile.empty() ? null : open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(null, 0);
  dup2(null, 1);
  dup2(err, 2);
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
  if (limit.resource >= 0) {
    rlimit rl{limit.bytes, limit.bytes};
    setrlimit(static_cast<__rlimit_resource_t>(limit.resource), &rl);
  }
  execProgram(args);
}

int waitForProgram(int pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace tarvex::test
