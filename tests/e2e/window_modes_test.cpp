// "tarvex -t" as a user or a script starts it, with and without a display
// (that -u without one says so is in desktop_e2e_test.cpp).
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <cstdlib>
#include <filesystem>

#include "support/pixels.h"
#include "support/program.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using test::Bitmap;
using test::runProgram;
using test::TempDir;

// Runs with no display at all, or with Qt's offscreen platform chosen by the
// caller (the nearest to a display a test machine is sure to have).
class WindowModeTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (GetParam()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    else unsetenv("QT_QPA_PLATFORM");
  }
};

Bitmap decodeJpeg(const fs::path& path) { return Bitmap(FreeImage_Load(FIF_JPEG, path.c_str(), 0)); }

TEST_P(WindowModeTest, SnapshotWritesTwoPicturesOfTheMainWindow) {
  TempDir home, out;
  test::RunResult run = runProgram({"-t", out.path().string()}, home);
  EXPECT_EQ(run.status, 0) << run.err;
  Bitmap full = decodeJpeg(out / "tarvex1.jpg");
  Bitmap small = decodeJpeg(out / "tarvex1x.jpg");
  ASSERT_TRUE(full) << run.err;
  ASSERT_TRUE(small) << run.err;
  // 510 wide, 260 high below the menu bar.
  const unsigned height = FreeImage_GetHeight(full.get());
  EXPECT_EQ(FreeImage_GetWidth(full.get()), 510u);
  EXPECT_GT(height, 260u);
  EXPECT_LT(height, 320u);
  EXPECT_EQ(FreeImage_GetWidth(small.get()), 255u);
  EXPECT_EQ(FreeImage_GetHeight(small.get()), height / 2);
  // A picture of a window, not a blank: light background, dark text.
  const double level = test::meanLevel(full.get());
  EXPECT_GT(level, 100);
  EXPECT_LT(level, 250);
  EXPECT_FALSE(fs::exists(home / "config" / "Velmora" / "tarvex" / "config.ini"));
}

TEST_P(WindowModeTest, SnapshotIntoAMissingFolderWritesNothingAndSaysWhy) {
  TempDir home, out;
  test::RunResult run = runProgram({"-t", (out / "missing").string()}, home);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_empty(out.path()));
  EXPECT_EQ(run.err, "tarvex: snapshot folder " + (out / "missing").string() +
                         "/ does not exist; no pictures are written (folders are not created)\n");
}

INSTANTIATE_TEST_SUITE_P(Displays, WindowModeTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Offscreen" : "NoDisplay");
                         });

}  // namespace
}  // namespace tarvex
