// Every image stage writes the same bytes at any thread count: a folder of
// pictures of awkward sizes (odd, one row, one column, below and above the
// size from which the stages work in bands) goes through each stage at 1, 3
// and 8 threads, saved at quality 100 so that a level of any pixel shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bmp_fixture.h"
#include "support/program.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;

struct Size {
  const char* name;
  int width, height;
};

// kBandedMinPixels is 1 << 20; a JPEG side ends at 65500 pixels, so the
// thin banded pictures are 23 pixels across (and stay below that side when enlarged).
constexpr Size kSizes[] = {
    {"odd", 37, 23},       {"row", 4099, 1},          {"column", 1, 4097},
    {"banded", 1031, 1023}, {"banded-wide", 48017, 23}, {"banded-tall", 23, 48011},
};

struct StageCase {
  const char* name;
  std::vector<std::string> args;
  // A turn at 30 degrees would make a canvas of a billion pixels of the thin ones.
  bool thinToo = true;
};

bool isThin(const Size& size) { return size.width * 100 < size.height || size.height * 100 < size.width; }

// The sizes a case converts.
std::vector<Size> sizesOf(const StageCase& c) {
  std::vector<Size> sizes;
  for (const Size& size : kSizes)
    if (c.thinToo || !isThin(size) || size.width * size.height < (1 << 20)) sizes.push_back(size);
  return sizes;
}

class StageThreads : public ::testing::TestWithParam<StageCase> {
 protected:
  static void SetUpTestSuite() {
    inputs = new test::TempDir;
    for (const Size& size : kSizes) {
      test::BmpSpec spec;
      spec.width = size.width;
      spec.height = size.height;
      // Smooth ramps crossed by detail, so every filter tap matters.
      spec.pixel = [](int x, int y) {
        auto level = [](int v) { return static_cast<std::uint32_t>(v & 0xFF); };
        return 0xFF000000u | level(x * 3 + y) << 16 | level(y * 5 + (x ^ y)) << 8 | level(x * y + 7);
      };
      test::writeBmp(inputs->path() / (std::string(size.name) + ".bmp"), spec);
    }
  }
  static void TearDownTestSuite() { delete inputs; }
  void TearDown() override { unsetenv("TARVEX_THREADS"); }

  // Converts every input at `threads` threads; the bytes of each output.
  std::vector<std::string> convert(const char* threads) {
    const fs::path out = dir.path() / threads;
    fs::create_directories(out);
    setenv("TARVEX_THREADS", threads, 1);
    std::vector<std::string> args{"-q", "--jpg-quality=100", "-o", out.string()};
    for (const Size& size : sizesOf(GetParam())) args.insert(args.end(), {"-i", (inputs->path() / (std::string(size.name) + ".bmp")).string()});
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    test::RunResult result = test::runProgram(args, home);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    std::vector<std::string> outputs;
    for (const Size& size : sizesOf(GetParam())) outputs.push_back(test::readFile(out / (std::string(size.name) + ".jpg")));
    return outputs;
  }

  static test::TempDir* inputs;
  test::TempDir home;
  test::TempDir dir;
};

test::TempDir* StageThreads::inputs = nullptr;

TEST_P(StageThreads, SameBytesAtOneThreeAndEightThreads) {
  const std::vector<std::string> one = convert("1");
  for (const char* threads : {"3", "8"}) {
    const std::vector<std::string> other = convert(threads);
    const std::vector<Size> sizes = sizesOf(GetParam());
    for (size_t i = 0; i < sizes.size(); ++i) {
      EXPECT_FALSE(one[i].empty()) << sizes[i].name << " was not written";
      EXPECT_TRUE(other[i] == one[i]) << sizes[i].name << " differs at " << threads << " threads";
    }
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Stages, StageThreads, ::testing::Values(
    StageCase{"Shrink",       {"--width=50", "--width-unit=PERCENT", "--height=50", "--height-unit=PERCENT",
                               "--resize-algorithm=LANCZOS"}},
    StageCase{"Enlarge",      {"--width=121", "--width-unit=PERCENT", "--height=113", "--height-unit=PERCENT",
                               "--resize-algorithm=BICUBIC"}},
    StageCase{"ShrinkBox",    {"--width=33", "--width-unit=PERCENT", "--height=61", "--height-unit=PERCENT",
                               "--resize-algorithm=BOX"}},
    StageCase{"WidenLower",   {"--width=120", "--width-unit=PERCENT", "--height=70", "--height-unit=PERCENT",
                               "--resize-algorithm=CATMULLROM"}},
    StageCase{"NarrowOnly",   {"--width=45", "--width-unit=PERCENT", "--height=100", "--height-unit=PERCENT",
                               "--resize-algorithm=BILINEAR"}},
    StageCase{"TallerOnly",   {"--width=100", "--width-unit=PERCENT", "--height=130", "--height-unit=PERCENT",
                               "--resize-algorithm=BSPLINE"}},
    StageCase{"Turn90",       {"--rotation=90"}},
    StageCase{"Turn180",      {"--rotation=180"}},
    StageCase{"Turn30",       {"--rotation=30"}, false},
    StageCase{"Turn200",      {"--rotation=200", "--rotation-back-color=20A0F0"}, false},
    StageCase{"Advanced30",   {"--rotation=30", "--rotation-type=ADVANCED"}},
    StageCase{"Advanced147",  {"--rotation=147", "--rotation-type=ADVANCED"}},
    StageCase{"Advanced271",  {"--rotation=271", "--rotation-type=ADVANCED"}},
    StageCase{"Flips",        {"--flip-horizontal", "--flip-vertical"}},
    StageCase{"Adjust",       {"--brightness=10", "--contrast=20", "--gamma=1.2", "--invert"}},
    StageCase{"Greyscale",    {"--greyscale"}},
    StageCase{"Grey8Bits",    {"--greyscale", "--jpg-bpp=8"}},
    StageCase{"Threshold",    {"--threshold=100"}},
    StageCase{"GreyThreshold", {"--greyscale", "--threshold=140"}},
    StageCase{"Frame",        {"--fr-solid-left=3", "--fr-solid-top=2", "--fr-solid-left-color=FF0000"}}),
    [](const ::testing::TestParamInfo<StageCase>& info) { return info.param.name; });
// clang-format on

}  // namespace
}  // namespace tarvex
