#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "persist/child_process.h"
#include "support/program.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;

const std::string kOld = "old contents\r\n";

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t modeOf(const fs::path& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(AtomicFileTest, ReplacesTheFileAndLeavesNothingElse) {
  test::TempDir dir;
  test::writeFile(dir / "config.ini", kOld);
  ASSERT_TRUE(replaceFileContents((dir / "config.ini").string(), "new"));
  EXPECT_EQ(test::readFile(dir / "config.ini"), "new");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"config.ini"});
}

TEST(AtomicFileTest, CreatesAMissingFile) {
  test::TempDir dir;
  ASSERT_TRUE(replaceFileContents((dir / "config.ini").string(), std::string_view("a\0b", 3)));
  EXPECT_EQ(test::readFile(dir / "config.ini"), std::string("a\0b", 3));
}

TEST(AtomicFileTest, KeepsThePermissionBits) {
  for (mode_t mode : {0600, 0640, 0444}) {
    test::TempDir dir;
    test::writeFile(dir / "config.ini", kOld);
    chmod((dir / "config.ini").c_str(), mode);
    ASSERT_TRUE(replaceFileContents((dir / "config.ini").string(), "new"));
    EXPECT_EQ(modeOf(dir / "config.ini"), mode) << std::oct << mode;
  }
}

TEST(AtomicFileTest, ALinkKeepsPointingAtItsFile) {
  test::TempDir dir;
  fs::create_directory(dir / "dotfiles");
  test::writeFile(dir / "dotfiles" / "config.ini", kOld);
  fs::create_symlink(dir / "dotfiles" / "config.ini", dir / "config.ini");
  ASSERT_TRUE(replaceFileContents((dir / "config.ini").string(), "new"));
  EXPECT_TRUE(fs::is_symlink(dir / "config.ini"));
  EXPECT_EQ(test::readFile(dir / "dotfiles" / "config.ini"), "new");
}

TEST(AtomicFileTest, FailsWithoutAFolderOrAPath) {
  test::TempDir dir;
  EXPECT_FALSE(replaceFileContents((dir / "missing" / "config.ini").string(), "new"));
  EXPECT_FALSE(replaceFileContents("", "new"));
  EXPECT_TRUE(namesIn(dir.path()).empty());
}

// The disk fills up in the middle of the write: the save fails, the old file
// stays whole and the temporary file is gone.
TEST(AtomicFileTest, AFailedWriteKeepsTheOldFile) {
  test::TempDir dir;
  test::writeFile(dir / "config.ini", kOld);
  std::string path = (dir / "config.ini").string();
  int status = test::runInChild({.fileSizeLimit = 100, .ignoreFileSizeSignal = true},
                                [&] { return replaceFileContents(path, std::string(100000, 'x')) ? 0 : 3; });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(test::readFile(dir / "config.ini"), kOld);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"config.ini"});
}

// The process dies in the middle of the write, so the rename never happens.
TEST(AtomicFileTest, AnInterruptedWriteKeepsTheOldFile) {
  test::TempDir dir;
  test::writeFile(dir / "config.ini", kOld);
  std::string path = (dir / "config.ini").string();
  int status = test::runInChild({.fileSizeLimit = 100},
                                [&] { return replaceFileContents(path, std::string(100000, 'x')) ? 0 : 3; });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(test::readFile(dir / "config.ini"), kOld);
}

TEST(AtomicFileTest, ReadsAtMostTheLimit) {
  test::TempDir dir;
  test::writeFile(dir / "a.txt", "0123456789");
  EXPECT_EQ(readFileText((dir / "a.txt").string(), 4), "0123");
  EXPECT_EQ(readFileText((dir / "a.txt").string(), 100), "0123456789");
  EXPECT_FALSE(readFileText((dir / "none.txt").string(), 100));
}

}  // namespace
}  // namespace tarvex
