#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "engine/jpeg/colour_profile.h"
#include "engine/jpeg/jpeg_bands.h"
#include "engine/jpeg/save.h"
#include "platform/replacement_file.h"
#include "support/bmp_kinds.h"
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
    return saveImage(image ? *image : picture, path, input, format, librarySaveOptions(0));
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
  EXPECT_FALSE(saveImage(nullptr, output, input, FIF_JPEG, librarySaveOptions(0)));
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

// A file found at the path at the save, when the caller says it must stay:
// the caller gives another name, or gives up and nothing is written.
TEST_F(SaveTest, AFileThatMustStayIsAskedAboutAndNeverReplaced) {
  writeFile(output, "theirs");
  const std::string other = (dir / "out (1).jpg").string();
  std::vector<std::string> asked;
  SaveOptions options{dir.path().string() + "/", false, [&](std::string& path) {
                        asked.push_back(path);
                        path = other;
                        return asked.size() == 1;
                      }};
  ASSERT_TRUE(saveImage(picture, output, input, FIF_JPEG, librarySaveOptions(0), options));
  EXPECT_EQ(asked, std::vector<std::string>{output});
  EXPECT_EQ(readFile(output), "theirs");
  EXPECT_TRUE(readFile(other).starts_with("\xFF\xD8"));
  // Both names taken now: the second answer gives up.
  asked.clear();
  options.nameTaken = [&](std::string&) { return false; };
  EXPECT_FALSE(saveImage(picture, output, input, FIF_JPEG, librarySaveOptions(0), options));
  EXPECT_EQ(readFile(output), "theirs");
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"in.bmp", "out.jpg", "out (1).jpg"}));
}

// Below a root, a link to a folder outside is never entered.
TEST_F(SaveTest, NothingIsWrittenThroughALinkOutOfTheRoot) {
  TempDir outside;
  fs::create_directory_symlink(outside.path(), dir / "away");
  SaveOptions options{dir.path().string() + "/", false, {}};
  EXPECT_FALSE(saveImage(picture, (dir / "away/out.jpg").string(), input, FIF_JPEG, librarySaveOptions(0), options));
  EXPECT_TRUE(fs::is_empty(outside.path()));
  fs::create_directory(dir / "real");
  EXPECT_TRUE(saveImage(picture, (dir / "real/out.jpg").string(), input, FIF_JPEG, librarySaveOptions(0), options));
}

// A plain save waits for no disk; a durable one writes its data out and
// flushes before it takes the name, also when it replaces a file.
TEST_F(SaveTest, OnlyADurableSaveWaitsForTheDisk) {
  DiskWaits before = diskWaits();
  ASSERT_TRUE(save(output));
  EXPECT_EQ(diskWaits().writeOuts, before.writeOuts);
  // A replacement starts its write-out before the rename, waiting for none.
  writeFile(output, "old");
  ASSERT_TRUE(save(output));
  EXPECT_EQ(diskWaits().writeOuts, before.writeOuts + 1);
  EXPECT_EQ(diskWaits().flushes, before.flushes);
  before = diskWaits();
  SaveOptions durable{"", true, {}};
  ASSERT_TRUE(saveImage(picture, output, input, FIF_JPEG, librarySaveOptions(0), durable));
  EXPECT_EQ(diskWaits().writeOuts, before.writeOuts + 1);
  EXPECT_EQ(diskWaits().flushes, before.flushes + 1);
  // The name it took goes to the disk with one more flush, once.
  finishDurableSaves();
  finishDurableSaves();
  EXPECT_EQ(diskWaits().flushes, before.flushes + 2);
}

// ------------------------------------------------------ colour profiles

// The profile as libjpeg-turbo's own reader joins its segments; "" when it
// finds none or their numbers do not add up.
std::string profileReadBack(const std::string& jpeg) {
  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
  jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  JOCTET* data = nullptr;
  unsigned int length = 0;
  std::string profile;
  if (jpeg_read_icc_profile(&info, &data, &length)) profile.assign(reinterpret_cast<const char*>(data), length);
  std::free(data);
  jpeg_destroy_decompress(&info);
  return profile;
}

std::vector<BYTE> profileBytes(std::size_t size) {
  std::vector<BYTE> profile(size);
  for (std::size_t i = 0; i < size; ++i) profile[i] = static_cast<BYTE>(i * 7 + i / 251);
  return profile;
}

class ProfileSizes : public SaveTest, public ::testing::WithParamInterface<std::size_t> {};

// One segment holds 65519 bytes of the profile: the sizes around one and two
// segments' worth, and the most that 255 segments hold, come back whole; one
// byte more cannot be carried and is left out.
TEST_P(ProfileSizes, ComeBackWholeThroughAnotherReader) {
  const std::size_t size = GetParam();
  std::vector<BYTE> profile = profileBytes(size);
  FreeImage_CreateICCProfile(picture.get(), profile.data(), static_cast<long>(size));
  ASSERT_TRUE(save(output));
  const std::string expected = size <= kMaxJpegProfileBytes ? std::string(profile.begin(), profile.end()) : "";
  EXPECT_TRUE(profileReadBack(readFile(output)) == expected) << size;
  EXPECT_EQ(test::jpegIccProfile(readFile(output)).size(), expected.size()) << "no segment beyond those";
  EXPECT_EQ(FreeImage_GetICCProfile(picture.get())->size, static_cast<long>(size)) << "the picture keeps its profile";
  ImagePtr back(FreeImage_Load(FIF_JPEG, output.c_str(), 0));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(back.get()), 12u);
}

INSTANTIATE_TEST_SUITE_P(Bytes, ProfileSizes,
                         ::testing::Values(1, 65518, 65519, 65520, 131038, kMaxJpegProfileBytes,
                                           kMaxJpegProfileBytes + 1));

// The simple baseline mode writes no markers, so no profile, whatever the
// picture's size (large ones go through the strip encoder, which agrees).
TEST_F(SaveTest, ABaselineFileCarriesNoProfile) {
  std::vector<BYTE> profile = profileBytes(1000);
  FreeImage_CreateICCProfile(picture.get(), profile.data(), static_cast<long>(profile.size()));
  ASSERT_TRUE(saveImage(picture, output, input, FIF_JPEG, librarySaveOptions(JPEG_BASELINE)));
  EXPECT_EQ(test::jpegIccProfile(readFile(output)), "");
  ASSERT_TRUE(saveImage(picture, output, input, FIF_JPEG, librarySaveOptions(0)));
  EXPECT_EQ(test::jpegIccProfile(readFile(output)).size(), profile.size());
}

// A picture the encoder refuses fails with no write error of its own: the
// checks before it (no output there yet) leave none behind for the caller.
TEST_F(SaveTest, AnEncoderRefusalLeavesNoWriteError) {
  const ImagePtr oneBit(FreeImage_Allocate(12, 9, 1));
  errno = 0;
  EXPECT_FALSE(save(output, FIF_JPEG, &oneBit));
  EXPECT_EQ(errno, 0) << std::strerror(errno);
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"in.bmp"}));
}

struct SegmentCase {
  std::size_t size;
  std::size_t segments;  // 0: none can be written
  std::size_t lastChunk;
};

// Each segment: its number from 1, the number of segments, and its share.
TEST(JpegProfileSegments, NumberAndCountEverySegment) {
  // clang-format off
  const SegmentCase cases[] = {
    {1,                          1,   1},
    {65519,                      1,   65519},
    {65520,                      2,   1},
    {131038,                     2,   65519},
    {kMaxJpegProfileBytes,       255, 65519},
    {kMaxJpegProfileBytes + 1,   0,   0},
    {0,                          0,   0},
  };
  // clang-format on
  for (const SegmentCase& c : cases) {
    const std::string bytes = jpegProfileSegments(profileBytes(c.size));
    std::size_t at = 0, index = 0, carried = 0, chunk = 0;
    while (at < bytes.size()) {
      ASSERT_EQ(bytes.compare(at, 2, "\xFF\xE2"), 0) << c.size;
      const std::size_t length = static_cast<unsigned char>(bytes[at + 2]) << 8 | static_cast<unsigned char>(bytes[at + 3]);
      ASSERT_EQ(bytes.compare(at + 4, 12, std::string("ICC_PROFILE\0", 12)), 0) << c.size;
      EXPECT_EQ(static_cast<unsigned char>(bytes[at + 16]), ++index) << c.size;
      EXPECT_EQ(static_cast<unsigned char>(bytes[at + 17]), c.segments) << c.size;
      chunk = length - 16;
      carried += chunk;
      at += 2 + length;
    }
    EXPECT_EQ(at, bytes.size()) << c.size;
    EXPECT_EQ(index, c.segments) << c.size;
    EXPECT_EQ(carried, c.segments ? c.size : 0) << c.size;
    EXPECT_EQ(chunk, c.lastChunk) << c.size;
  }
}

}  // namespace
}  // namespace tarvex
