// The single-instance lock: where it lives, who holds it, and that a lock
// or folder of another user's is never used.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/instance_handover.h"
#include "platform/instance_lock.h"
#include "support/program.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLockName = "Lock Test 2.7";
constexpr uid_t kOtherUser = 54321;

// Sets or removes an environment variable for one test.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedVariable() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Without XDG_RUNTIME_DIR, with a folder of the test's own as the temporary
// folder: the private folder of this user's is `own()` in it.
class FallbackLockTest : public ::testing::Test {
 protected:
  void TearDown() override { releaseSingleInstanceLock(); }
  fs::path own() const { return tmp_ / ("tarvex-" + std::to_string(getuid())); }

  test::TempDir tmp_, elsewhere_;
  ScopedVariable runtime_{"XDG_RUNTIME_DIR", nullptr};
  ScopedVariable tmpdir_{"TMPDIR", tmp_.path().c_str()};
};

// Holds the lock file as another copy of the program would.
struct HeldLock {
  explicit HeldLock(const std::string& path) : fd(open(path.c_str(), O_RDWR | O_CREAT, 0600)) {
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  }
  ~HeldLock() { close(fd); }
  int fd;
};

TEST(InstanceLock, IsAFileInTheRuntimeFolderHeldUntilReleased) {
  test::TempDir dir;
  ScopedVariable runtime("XDG_RUNTIME_DIR", dir.path().c_str());
  EXPECT_EQ(lockFilePath("Velmora BMP to JPG 2.7"), dir.path().string() + "/Velmora_BMP_to_JPG_2.7.lock");
  {
    HeldLock other(lockFilePath(kLockName));
    EXPECT_EQ(acquireSingleInstanceLock(kLockName), LockOutcome::HeldElsewhere);
  }
  ASSERT_EQ(acquireSingleInstanceLock(kLockName), LockOutcome::Taken);
  releaseSingleInstanceLock();
  EXPECT_EQ(acquireSingleInstanceLock(kLockName), LockOutcome::Taken);
  releaseSingleInstanceLock();
}

TEST_F(FallbackLockTest, LivesInAFolderOfThisUsersAlone) {
  ASSERT_EQ(acquireSingleInstanceLock(kLockName), LockOutcome::Taken);
  struct stat folder {};
  ASSERT_EQ(lstat(own().c_str(), &folder), 0);
  EXPECT_TRUE(S_ISDIR(folder.st_mode));
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(lockFilePath(kLockName), (own() / "Lock_Test_2.7.lock").string());
  EXPECT_EQ(handoverSocketPath(kLockName), (own() / "Lock_Test_2.7.socket").string());
  releaseSingleInstanceLock();
  HeldLock other(lockFilePath(kLockName));
  EXPECT_EQ(acquireSingleInstanceLock(kLockName), LockOutcome::HeldElsewhere);
}

struct ForeignCase {
  const char* name;
  bool needsRoot;      // made by handing an entry to another user
  bool folderRefused;  // the folder itself, so the hand-over socket too
  void (*plant)(const fs::path& own, const fs::path& elsewhere);
};

class ForeignLockTest : public FallbackLockTest, public ::testing::WithParamInterface<ForeignCase> {};

// What another user left under the shared name is refused, and nothing is
// made or locked through it; the reason names the entry.
TEST_P(ForeignLockTest, IsNotUsed) {
  if (GetParam().needsRoot && geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  GetParam().plant(own(), elsewhere_.path());
  std::string problem;
  EXPECT_EQ(acquireSingleInstanceLock(kLockName, &problem), LockOutcome::Unavailable);
  EXPECT_NE(problem.find(own().string()), std::string::npos) << problem;
  EXPECT_TRUE(fs::is_empty(elsewhere_.path()));
  if (GetParam().folderRefused) {
    EXPECT_EQ(handoverSocketPath(kLockName), "");
  }
}

void chownOrFail(const fs::path& path) { ASSERT_EQ(lchown(path.c_str(), kOtherUser, kOtherUser), 0); }

INSTANTIATE_TEST_SUITE_P(
    Lock, ForeignLockTest,
    ::testing::Values(
        ForeignCase{"FolderIsALink", false, true, [](const fs::path& own, const fs::path& elsewhere) {
                      fs::create_directory_symlink(elsewhere, own);
                    }},
        ForeignCase{"NameIsAFile", false, true, [](const fs::path& own, const fs::path&) { test::writeFile(own, ""); }},
        ForeignCase{"FolderWritableByOthers", false, true, [](const fs::path& own, const fs::path&) {
                      fs::create_directory(own);
                      fs::permissions(own, fs::perms::all);
                    }},
        ForeignCase{"LockIsALink", false, false, [](const fs::path& own, const fs::path& elsewhere) {
                      fs::create_directory(own);
                      fs::permissions(own, fs::perms::owner_all);
                      fs::create_symlink(elsewhere / "target.lock", own / "Lock_Test_2.7.lock");
                    }},
        ForeignCase{"FolderOfAnotherUser", true, true, [](const fs::path& own, const fs::path&) {
                      fs::create_directory(own);
                      fs::permissions(own, fs::perms::owner_all);
                      chownOrFail(own);
                    }},
        ForeignCase{"LockOfAnotherUser", true, false, [](const fs::path& own, const fs::path&) {
                      fs::create_directory(own);
                      fs::permissions(own, fs::perms::owner_all);
                      test::writeFile(own / "Lock_Test_2.7.lock", "");
                      chownOrFail(own / "Lock_Test_2.7.lock");
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvex
