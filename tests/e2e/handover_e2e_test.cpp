// The single-instance lock and the hand-over as a user meets them: a second
// start whose files the open copy does not take says so and ends with 1, and
// a lock left by another user in the shared temporary folder does not keep
// the window from opening.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bmp_fixture.h"
#include "support/program.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

constexpr const char* kLockFile = "Velmora_BMP_to_JPG_2.7.lock";
constexpr const char* kSocketFile = "Velmora_BMP_to_JPG_2.7.socket";
constexpr const char* kNoLockWarning = "; the window opens without the single-instance lock\n";

// The lock held as an open copy holds it; with `mute`, a socket at the
// hand-over's name that takes connections into its queue and never answers
// (a copy that hangs, or a queue kept full).
struct OpenCopy {
  OpenCopy(const fs::path& runtime, bool mute) {
    fs::create_directories(runtime);
    lock = open((runtime / kLockFile).c_str(), O_RDWR | O_CREAT, 0600);
    EXPECT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    if (!mute) return;
    socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    (runtime / kSocketFile).string().copy(address.sun_path, sizeof(address.sun_path) - 1);
    EXPECT_EQ(bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(listen(socketFd, 1), 0);
  }
  ~OpenCopy() {
    close(lock);
    if (socketFd >= 0) close(socketFd);
  }
  int lock = -1;
  int socketFd = -1;
};

class RefusedHandoverTest : public ::testing::TestWithParam<bool> {};

// The file went nowhere: the start says so on standard error and ends with 1.
TEST_P(RefusedHandoverTest, SaysSoAndEndsWithOne) {
  TempDir home;
  fs::create_directories(home / "in");
  test::writeBmp(home / "in" / "a.bmp", test::BmpSpec{});
  OpenCopy copy(home / "runtime", GetParam());
  const test::RunResult run = test::runProgram({(home / "in" / "a.bmp").string()}, home);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "tarvex: another copy of the program is open and did not take the files handed to it; they are not "
            "opened\n");
  // Without files there is nothing to hand over: the start ends silently.
  const test::RunResult empty = test::runProgram({"--jpg-quality=50"}, home);
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.err, "");
}

INSTANTIATE_TEST_SUITE_P(Handover, RefusedHandoverTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "NobodyAnswers" : "NobodyListens"); });

// The desktop mode without XDG_RUNTIME_DIR, `tmp` as the temporary folder,
// offscreen, closing itself once shown: its exit status and standard error.
test::RunResult openWindowWithoutRuntimeFolder(const TempDir& home, const fs::path& tmp) {
  fs::create_directories(home / "config");
  const fs::path errFile = home / ".stderr";
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", tmp.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TARVEX_EXIT_WHEN_SHOWN", "1", 1);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, 2);
    const std::string program = test::programPath();
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  test::RunResult result;
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  result.err = test::readFile(errFile);
  return result;
}

// The program's own lines of standard error (Qt adds a word of its own
// about the missing XDG_RUNTIME_DIR).
std::string ownLines(const std::string& err) {
  std::string own;
  for (std::size_t start = 0; start < err.size();) {
    const std::size_t end = std::min(err.find('\n', start), err.size() - 1) + 1;
    if (err.compare(start, 7, "tarvex:") == 0) own += err.substr(start, end - start);
    start = end;
  }
  return own;
}

struct ForeignFolder {
  const char* name;
  bool needsRoot;
  void (*plant)(const fs::path& own);
};

class ForeignLockFolderTest : public ::testing::TestWithParam<ForeignFolder> {};

// Another user's folder (or a link) where this user's private folder
// belongs, holding a lock that is held: the window opens all the same
// (it reads the preferences, so their folder is made), and says why it
// runs without the lock.
TEST_P(ForeignLockFolderTest, DoesNotKeepTheWindowFromOpening) {
  if (GetParam().needsRoot && geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  TempDir home, tmp;
  const fs::path own = tmp / ("tarvex-" + std::to_string(getuid()));
  GetParam().plant(own);
  OpenCopy other(own, false);
  const test::RunResult run = openWindowWithoutRuntimeFolder(home, tmp.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(home / "config" / "Velmora" / "tarvex")) << run.err;
  const std::string said = ownLines(run.err);
  EXPECT_TRUE(said.starts_with("tarvex: " + own.string())) << run.err;
  EXPECT_TRUE(said.ends_with(kNoLockWarning)) << run.err;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Lock, ForeignLockFolderTest,
    ::testing::Values(ForeignFolder{"OfAnotherUser", true,
                                    [](const fs::path& own) {
                                      fs::create_directory(own);
                                      ASSERT_EQ(chown(own.c_str(), 54321, 54321), 0);
                                    }},
                      ForeignFolder{"ALinkToAnotherFolder", false,
                                    [](const fs::path& own) {
                                      fs::create_directories(own.string() + "-elsewhere");
                                      fs::create_directory_symlink(own.string() + "-elsewhere", own);
                                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// This user's own private folder: made when missing, and a lock held there
// is another copy of the window, which a second start leaves alone.
TEST(PrivateLockFolder, HoldsTheLockOfTheOpenWindow) {
  TempDir home, tmp;
  const test::RunResult first = openWindowWithoutRuntimeFolder(home, tmp.path());
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(ownLines(first.err), "");
  const fs::path own = tmp / ("tarvex-" + std::to_string(getuid()));
  EXPECT_EQ(fs::status(own).permissions(), fs::perms::owner_all);
  fs::remove_all(home / "config");
  OpenCopy other(own, false);
  const test::RunResult second = openWindowWithoutRuntimeFolder(home, tmp.path());
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(ownLines(second.err), "");
  EXPECT_FALSE(fs::exists(home / "config" / "Velmora")) << "the second start opened a window";
}

}  // namespace
}  // namespace tarvex
