#include <gtest/gtest.h>

#include "core/formats.h"
#include "core/input_files.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "support/program.h"
#include "persist/session.h"

namespace tarvex {
namespace {

class InputFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    buildOutputFormats();
    buildInputFormats();
    resetWorkState();
    applyDefaults(true);
  }
  std::string file(const std::string& name, const std::string& bytes = "BMdata") {
    std::string path = (dir / name).string();
    test::writeFile(path, bytes);
    return path;
  }
  test::TempDir dir;
  InputList inputs;
};

TEST_F(InputFilesTest, SetInputFileReplacesTheListWithAnAcceptedFile) {
  std::string first = file("a.bmp"), second = file("b.DIB");
  EXPECT_TRUE(SetInputFile(first, "", inputs));
  EXPECT_TRUE(SetInputFile(second, "", inputs));  // the extension is compared in lower case
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs.begin()->first, second);
  EXPECT_EQ(inputs.begin()->second, "");
}

TEST_F(InputFilesTest, RejectedInputsLeaveTheListAlone) {
  std::string kept = file("a.rle");
  ASSERT_TRUE(SetInputFile(kept, "", inputs));
  EXPECT_FALSE(SetInputFile(file("empty.bmp", ""), "", inputs));
  EXPECT_FALSE(SetInputFile(file("photo.png"), "", inputs));
  EXPECT_FALSE(SetInputFile(file("noext"), "", inputs));
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs.begin()->first, kept);
}

TEST_F(InputFilesTest, TheListFormKeepsTheAcceptedFilesInPathOrder) {
  ASSERT_TRUE(SetInputFile(file("old.bmp"), "", inputs));
  const std::string missing = (dir / "missing.bmp").string();  // the worker fails it later
  const std::string b = file("b.bmp"), a = file("a.dib");
  EXPECT_EQ(SetInputFiles({b, file("empty.bmp", ""), file("photo.png"), missing, a}, "", inputs), 3);
  std::vector<std::string> listed;
  for (const auto& [path, folder] : inputs) listed.push_back(path + "|" + folder);
  EXPECT_EQ(listed, (std::vector<std::string>{a + "|", b + "|", missing + "|"}));
  EXPECT_EQ(SetInputFiles({file("photo.png")}, "", inputs), 0);
  EXPECT_TRUE(inputs.empty()) << "a list of refused files leaves no input";
}

TEST_F(InputFilesTest, RelativeSubfolderRemovesTheBase) {
  EXPECT_EQ(RelativeSubfolder("/in/sub/deep/a.bmp", "/in/"), "sub/deep/");
  EXPECT_EQ(RelativeSubfolder("/in/a.bmp", "/in/"), "");
  EXPECT_EQ(RelativeSubfolder("/other/a.bmp", "/in/"), "");
  EXPECT_EQ(RelativeSubfolder("/in/a.bmp", ""), "");
  EXPECT_EQ(RelativeSubfolder("", "/in/"), "");
  EXPECT_EQ(RelativeSubfolder("/In/a.bmp", "/in/"), "") << "case-sensitive";
}

TEST_F(InputFilesTest, AcceptedExtensionsAreExact) {
  EXPECT_TRUE(IsAcceptedExtension("bmp"));
  EXPECT_TRUE(IsAcceptedExtension("rle"));
  EXPECT_FALSE(IsAcceptedExtension("BMP"));
  EXPECT_FALSE(IsAcceptedExtension("jpg"));
  EXPECT_FALSE(IsAcceptedExtension(""));
}

TEST_F(InputFilesTest, RecentFoldersKeepTheNewestFirstAndDropTheOldest) {
  for (const char* folder : {"/1/", "/2/", "/3/", "/4/", "/5/", "/6/"}) EXPECT_TRUE(AddRecentOutputFolder(settings(), folder));
  EXPECT_EQ(settings().recentOutFolders, "/6/\t/5/\t/4/\t/3/\t/2/");
  EXPECT_FALSE(AddRecentOutputFolder(settings(), ""));
  EXPECT_EQ(RecentOutputFolder(settings(), 0), "/6/");
  EXPECT_EQ(RecentOutputFolder(settings(), 4), "/2/");
  EXPECT_EQ(RecentOutputFolder(settings(), 5), "");
  EXPECT_EQ(RecentOutputFolder(settings(), -1), "");
}

TEST_F(InputFilesTest, AFolderInOtherCaseMovesToTheHead) {
  settings().recentOutFolders = "/a/\t/Photos/\t/b/";
  AddRecentOutputFolder(settings(), "/PHOTOS/");
  EXPECT_EQ(settings().recentOutFolders, "/PHOTOS/\t/a/\t/b/");
}

TEST_F(InputFilesTest, EmptyFieldsAreSkippedAndEntriesTrimmed) {
  settings().recentOutFolders = "/a/\t\t /b/ \t/c/";
  EXPECT_EQ(RecentOutputFolder(settings(), 1), "");
  EXPECT_EQ(RecentOutputFolder(settings(), 2), "/b/");
  AddRecentOutputFolder(settings(), "/new/");
  EXPECT_EQ(settings().recentOutFolders, "/new/\t/a/\t/b/\t/c/");
}

}  // namespace
}  // namespace tarvex
