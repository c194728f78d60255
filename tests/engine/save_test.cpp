#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "engine/save.h"
#include "support/program.h"
#include "test_images.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using test::ImagePtr;
using test::makeColourImage;
using test::makePaletteImage;
using test::Palette;
using test::readFile;
using test::TempDir;
using test::writeFile;

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

unsigned modeOf(const fs::path& path) {
  struct stat st{};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

class SaveTest : public ::testing::Test {
 protected:
  TempDir dir;
  ImagePtr picture{makeColourImage(24, {10, 200, 30, 0}, 12, 9)};
  std::string input = (dir / "in.bmp").string();
  std::string output = (dir / "out.jpg").string();

  void SetUp() override { writeFile(input, "input bytes"); }
  bool save(const std::string& path, int format = FIF_JPEG, const ImagePtr* image = nullptr) {
    return saveImage(image ? *image : picture, path, input, format, 0);
  }
};

TEST_F(SaveTest, WritesTheWholeFileAndLeavesNothingElse) {
  ASSERT_TRUE(save(output));
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"in.bmp", "out.jpg"}));
  ImagePtr back(FreeImage_Load(FIF_JPEG, output.c_str(), 0));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(back.get()), 12u);
  EXPECT_EQ(FreeImage_GetHeight(back.get()), 9u);
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(modeOf(output), 0666u & ~static_cast<unsigned>(mask)) << "a new file gets the usual permissions";
}

TEST_F(SaveTest, ReplacesAnExistingFileKeepingItsPermissions) {
  writeFile(output, "old");
  chmod(output.c_str(), 0640);
  ASSERT_TRUE(save(output));
  EXPECT_NE(readFile(output), "old");
  EXPECT_EQ(modeOf(output), 0640u);
  EXPECT_EQ(namesIn(dir.path()).size(), 2u);
}

TEST_F(SaveTest, AFailedSaveLeavesTheExistingFileAndNoPartialFile) {
  writeFile(output, "old");
  ImagePtr fourBits(makePaletteImage(4, Palette::Colour));
  struct Failure {
    const char* what;
    int format;
    const ImagePtr* image;
  };
  const Failure failures[] = {
      {"depth the format cannot hold", FIF_JPEG, &fourBits},
      {"unknown format", 999, &picture},
  };
  for (const Failure& f : failures) {
    EXPECT_FALSE(save(output, f.format, f.image)) << f.what;
    EXPECT_EQ(readFile(output), "old") << f.what;
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"in.bmp", "out.jpg"})) << f.what;
  }
  EXPECT_FALSE(saveImage(nullptr, output, input, FIF_JPEG, 0));
  EXPECT_EQ(readFile(output), "old");
}

TEST_F(SaveTest, AMissingFolderFailsAndCreatesNothing) {
  EXPECT_FALSE(save((dir / "missing" / "out.jpg").string()));
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST_F(SaveTest, NeverWritesOverTheInputFile) {
  fs::create_symlink(input, dir / "link.jpg");
  fs::create_hard_link(input, dir / "hard.jpg");
  for (const std::string& path : {input, (dir / "link.jpg").string(), (dir / "hard.jpg").string(),
                                  (dir / "." / "in.bmp").string()}) {
    EXPECT_FALSE(save(path)) << path;
    EXPECT_EQ(readFile(input), "input bytes") << path;
  }
  EXPECT_TRUE(fs::is_symlink(dir / "link.jpg"));
}

TEST_F(SaveTest, WritesThroughALinkToAnotherFile) {
  writeFile(output, "old");
  fs::create_symlink(output, dir / "link.jpg");
  ASSERT_TRUE(save((dir / "link.jpg").string()));
  EXPECT_TRUE(fs::is_symlink(dir / "link.jpg"));
  EXPECT_NE(readFile(output), "old");
}

}  // namespace
}  // namespace tarvex
