#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "core/formats.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "engine/pipeline.h"
#include "engine/run_plan.h"
#include "engine/worker.h"
#include "platform/date.h"
#include "platform/file_times.h"
#include "support/bmp_fixture.h"
#include "support/fresh_run.h"
#include "support/program.h"
#include "test_images.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using test::BmpCompression;
using test::BmpSpec;
using test::ImagePtr;
using test::TempDir;

// Standard output of the block it lives in, read back by text().
class CapturedOutput {
 public:
  CapturedOutput() : file_(dir_ / "stdout") {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    int fd = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    close(fd);
  }
  ~CapturedOutput() { restore(); }
  std::string text() {
    restore();
    return test::readFile(file_);
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
  }
  TempDir dir_;
  fs::path file_;
  int saved_ = -1;
};

// A bitmap description; the fields left out keep their defaults.
BmpSpec bmp(int width, int height, int bitCount = 24, BmpCompression compression = BmpCompression::None,
            bool topDown = false, test::BmpMasks masks = test::kMasks555) {
  BmpSpec spec;
  spec.width = width;
  spec.height = height;
  spec.bitCount = bitCount;
  spec.compression = compression;
  spec.topDown = topDown;
  spec.masks = masks;
  return spec;
}

ImagePtr loadJpeg(const fs::path& path) { return ImagePtr(FreeImage_Load(FIF_JPEG, path.c_str(), 0)); }

// Prepares the run the way the console starter does, over a temporary folder.
class WorkerTest : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path in = dir / "in";
  fs::path out = dir / "out";

  void SetUp() override {
    test::startFreshRun();
    fs::create_directories(in);
    fs::create_directories(out);
    resetProgressShare();
  }
  // A jpg run with automatic depth over the listed inputs, with the settings as they are now.
  RunPlan plan() const { return planRun(settings(), "jpg", out.string() + "/", RunVoice{}); }
  FileJob convert(const std::string& path) const {
    FileJob job;
    job.inputPath = path;
    return convertFile(plan(), job);
  }
  void TearDown() override {
    resumeConversionWorker();
    waitForConversionWorker();
  }

  std::string addBitmap(const std::string& name, BmpSpec spec = {}) {
    fs::path path = in / name;
    test::writeBmp(path, spec);
    inputList()[path.string()] = "";
    return path.string();
  }
  std::string addFile(const std::string& name, const std::string& bytes) {
    fs::path path = in / name;
    test::writeFile(path, bytes);
    inputList()[path.string()] = "";
    return path.string();
  }
  void run(RunPlan runPlan) {
    resetProgressShare();
    ASSERT_TRUE(startConversionWorker(std::move(runPlan)));
    waitForConversionWorker();
    EXPECT_FALSE(conversionWorkerAlive());
  }
  void run() { run(plan()); }
  int converted() {
    std::lock_guard<std::mutex> guard(progressLock());
    return progressShare().convertedCount;
  }
  int currentIndex() {
    std::lock_guard<std::mutex> guard(progressLock());
    return progressShare().currentIndex;
  }
};

TEST_F(WorkerTest, AnEmptyListEndsAtOnce) {
  run();
  EXPECT_EQ(converted(), 0);
  EXPECT_EQ(currentIndex(), 0);
  EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(WorkerTest, BadFilesAreSkippedAndTheRunGoesOn) {
  std::string jpegBytes;
  {
    ImagePtr picture(test::makeColourImage(24));
    FreeImage_Save(FIF_JPEG, picture.get(), (dir / "real.jpg").c_str(), 0);
    jpegBytes = test::readFile(dir / "real.jpg");
  }
  std::string good = addBitmap("a_good.bmp");
  addFile("b_empty.bmp", "");
  addFile("c_jpeg.bmp", jpegBytes);
  std::string truncated = test::makeBmp(bmp(40, 30));
  addFile("d_truncated.bmp", truncated.substr(0, truncated.size() / 2));
  addBitmap("e_good.bmp");
  RunPlan debugPlan = plan();
  debugPlan.debugMode = true;
  CapturedOutput output;
  run(std::move(debugPlan));
  std::string text = output.text();
  EXPECT_EQ(converted(), 2);
  EXPECT_EQ(currentIndex(), 5);
  std::set<std::string> written;
  for (const auto& entry : fs::directory_iterator(out)) written.insert(entry.path().filename().string());
  EXPECT_EQ(written, (std::set<std::string>{"a_good.jpg", "e_good.jpg"}));
  // A file whose load fails leaves the name of the file before it.
  std::string expected = "Processing: " + good + "\nSaving As: " + (out / "a_good.jpg").string() + "\nOK\n";
  expected += "Processing: " + (in / "b_empty.bmp").string() + "\nSaving As: " + (out / "a_good.jpg").string() +
              "\nNot OK\n";
  EXPECT_EQ(text.substr(0, expected.size()), expected);
  EXPECT_NE(text.find("Saving As: " + (out / "e_good.jpg").string() + "\nOK\n"), std::string::npos);
}

struct LoadCase {
  const char* name;
  BmpSpec spec;
  unsigned jpegBpp;  // 24 for colour, 8 for a one-component greyscale file
};

// clang-format off
const LoadCase kLoadCases[] = {
  {"OneBit",     bmp(9,  5, 1),                                                          24},
  {"FourBitRle", bmp(10, 6, 4,  BmpCompression::Rle4),                                   24},
  {"EightBit",   bmp(7,  4, 8),                                                          24},
  {"Sixteen555", bmp(6,  3, 16),                                                         24},
  {"Sixteen565", bmp(6,  3, 16, BmpCompression::BitFields, false, test::kMasks565),      24},
  {"TwentyFour", bmp(11, 7, 24),                                                         24},
  {"ThirtyTwo",  bmp(5,  5, 32),                                                         24},
  {"TopDown",    bmp(5,  4, 24, BmpCompression::None, true),                             24},
};
// clang-format on

class ConvertFileTest : public WorkerTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(ConvertFileTest, LoadsEveryDepthAndWritesAJpeg) {
  const LoadCase& c = GetParam();
  const FileJob job = convert(addBitmap("picture.bmp", c.spec));
  ASSERT_TRUE(job.converted);
  EXPECT_EQ(job.inputDepth, c.spec.bitCount);
  EXPECT_EQ(job.outputPath, (out / "picture.jpg").string());
  EXPECT_EQ(job.nameWidth, c.spec.width);
  EXPECT_EQ(job.nameHeight, c.spec.height);
  EXPECT_TRUE(job.failureReason.empty());
  ImagePtr written = loadJpeg(job.outputPath);
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(written.get()), static_cast<unsigned>(c.spec.width));
  EXPECT_EQ(FreeImage_GetHeight(written.get()), static_cast<unsigned>(c.spec.height));
  EXPECT_EQ(FreeImage_GetBPP(written.get()), c.jpegBpp);
}

INSTANTIATE_TEST_SUITE_P(Depths, ConvertFileTest, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkerTest, GreyAndColourPalettesGetTheirOwnAutomaticDepth) {
  struct Case {
    const char* name;
    test::Palette palette;
    unsigned jpegBpp;
  };
  const Case cases[] = {{"grey.bmp", test::Palette::GreyRamp, 8}, {"colour.bmp", test::Palette::Colour, 24}};
  for (const Case& c : cases) {
    ImagePtr picture(test::makePaletteImage(8, c.palette));
    ASSERT_TRUE(FreeImage_Save(FIF_BMP, picture.get(), (in / c.name).c_str(), 0));
    const FileJob job = convert((in / c.name).string());
    ASSERT_TRUE(job.converted) << c.name;
    EXPECT_EQ(job.targetDepth, static_cast<int>(c.jpegBpp)) << c.name;
    ImagePtr written = loadJpeg(job.outputPath);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(FreeImage_GetBPP(written.get()), c.jpegBpp) << c.name;
  }
}

TEST_F(WorkerTest, AnOutputNamingTheInputIsNotWritten) {
  std::string input = addBitmap("same.bmp");
  std::string before = test::readFile(input);
  settings().filenameMask = "%filename%.bmp";
  RunPlan intoInputs = plan();
  intoInputs.outputFolder = in.string() + "/";
  run(std::move(intoInputs));
  EXPECT_EQ(converted(), 0);
  EXPECT_EQ(test::readFile(input), before);
  EXPECT_EQ(namingCounters().fileCounter, 1);
}

TEST_F(WorkerTest, AStopRequestFinishesTheCurrentFileAndStartsNoOther) {
  addBitmap("a.bmp");
  addBitmap("b.bmp");
  addBitmap("c.bmp");
  resetProgressShare();
  suspendConversionWorker();
  ASSERT_TRUE(startConversionWorker(plan()));
  while (!conversionWorkerWaiting()) std::this_thread::yield();
  EXPECT_TRUE(conversionWorkerAlive());
  EXPECT_EQ(currentIndex(), 1);
  requestStop();
  resumeConversionWorker();
  waitForConversionWorker();
  EXPECT_EQ(converted(), 1);
  EXPECT_EQ(currentIndex(), 1);
  EXPECT_TRUE(fs::exists(out / "a.jpg"));
  EXPECT_FALSE(fs::exists(out / "b.jpg"));
}

TEST_F(WorkerTest, TheFileCounterContinuesAcrossRuns) {
  settings().filenameMask = "%n%.%ext%";
  addBitmap("a.bmp");
  addBitmap("b.bmp");
  run();
  EXPECT_EQ(converted(), 2);
  inputList().clear();
  addBitmap("c.bmp");
  run();
  EXPECT_EQ(converted(), 1);
  EXPECT_TRUE(fs::exists(out / "00001.jpg"));
  EXPECT_TRUE(fs::exists(out / "00002.jpg"));
  EXPECT_TRUE(fs::exists(out / "00003.jpg"));
  EXPECT_EQ(namingCounters().fileCounter, 4);
}

TEST_F(WorkerTest, TheRandomNumberIsRenewedOnlyAfterASavedFile) {
  settings().filenameMask = "%filename%-%rnd%.%ext%";
  addFile("a_bad.bmp", "not a bitmap");
  addBitmap("b_good.bmp");
  namingCounters().randomNumber = 0;  // outside 1..99999, so a renewal shows
  run();
  EXPECT_EQ(converted(), 1);
  EXPECT_TRUE(fs::exists(out / "b_good-00000.jpg"));
  EXPECT_GE(namingCounters().randomNumber, 1);
  EXPECT_LE(namingCounters().randomNumber, 99999);
}

TEST_F(WorkerTest, TwoInputsToOneNameBothCountAndTheSecondWins) {
  settings().filenameMask = "same.jpg";
  addBitmap("a.bmp", bmp(4, 4));
  addBitmap("b.bmp", bmp(6, 4));
  run();
  EXPECT_EQ(converted(), 2);
  ImagePtr written = loadJpeg(out / "same.jpg");
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(written.get()), 6u);
}

TEST_F(WorkerTest, TimeStampsFollowTheSetting) {
  std::string input = addBitmap("a.bmp");
  FileTime original{981173045, 123456789};  // 2001-02-03
  ASSERT_TRUE(setModificationTime(input, original));
  fs::path output = out / "a.jpg";

  settings().fileTimestamp = 1;  // ORIGINAL
  run();
  FileTime got;
  ASSERT_TRUE(readModificationTime(output.string(), got));
  EXPECT_EQ(got.seconds, original.seconds);
  EXPECT_EQ(got.nanoseconds, original.nanoseconds);

  settings().fileTimestamp = 2;  // CUSTOM, a local date value
  settings().customTimestamp = dateValueFromTime(1262304000);
  run();
  ASSERT_TRUE(readModificationTime(output.string(), got));
  EXPECT_EQ(got.seconds, static_cast<std::int64_t>(timeFromDateValue(settings().customTimestamp)));

  settings().fileTimestamp = 0;  // CURRENT: the save's own time
  std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
  run();
  ASSERT_TRUE(readModificationTime(output.string(), got));
  EXPECT_GE(got.seconds, before);
}

// The progress window names the last file of a run that did not convert everything.
TEST_F(WorkerTest, TheLastFileAndItsReasonArePublished) {
  struct Case {
    const char* first;
    const char* second;
    bool secondFails;
  };
  for (const Case& c : {Case{"a_good.bmp", "b_bad.bmp", true}, Case{"a_bad.bmp", "b_good.bmp", false}}) {
    inputList().clear();
    for (const char* name : {c.first, c.second}) {
      if (std::string(name).find("bad") != std::string::npos) addFile(name, "not a bitmap");
      else addBitmap(name);
    }
    run();
    std::lock_guard<std::mutex> guard(progressLock());
    EXPECT_EQ(progressShare().lastInput, (in / c.second).string());
    EXPECT_EQ(progressShare().lastFailure.empty(), !c.secondFails) << progressShare().lastFailure;
  }
}

TEST_F(WorkerTest, AWorkerIsNotStartedTwice) {
  addBitmap("a.bmp");
  resetProgressShare();
  suspendConversionWorker();
  ASSERT_TRUE(startConversionWorker(plan()));
  EXPECT_FALSE(startConversionWorker(plan()));
  resumeConversionWorker();
  waitForConversionWorker();
  EXPECT_EQ(converted(), 1);
}

}  // namespace
}  // namespace tarvex
