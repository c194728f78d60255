#include <gtest/gtest.h>

#include "core/progress_line.h"

namespace tarvex {
namespace {

struct TextCase {
  const char* name;
  ProgressCounts counts;
  int columns;
  const char* text;
};

class ProgressTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ProgressTextTest, SaysWhereTheRunIs) { EXPECT_EQ(progressText(GetParam().counts, GetParam().columns), GetParam().text); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, ProgressTextTest, ::testing::Values(
  TextCase{"start",      {0, 500, 0, 0.0},     0,  "0/500 files, 0.0 files/s, 0:00 gone, --:-- left"},
  TextCase{"running",    {120, 500, 2, 4.0},   0,  "120/500 files, 2 failed, 30.0 files/s, 0:04 gone, 0:13 left"},
  TextCase{"fast",       {9000, 10000, 0, 6.0}, 0, "9000/10000 files, 1500 files/s, 0:06 gone, 0:01 left"},
  TextCase{"long",       {10, 40, 0, 3725.0},  0,  "10/40 files, 0.0 files/s, 1:02:05 gone, 3:06:15 left"},
  // While the walk still finds files, the count is what it has found so far.
  TextCase{"growing",    {120, 500, 2, 4.0, false}, 0, "120 of 500 so far, 2 failed, 30.0 files/s, 0:04 gone, --:-- left"},
  // A narrow terminal loses whole parts, never half a figure.
  TextCase{"columns40",  {120, 500, 2, 4.0},   40, "120/500 files, 2 failed, 0:13 left"},
  TextCase{"columns30",  {120, 500, 2, 4.0},   30, "120/500 files, 2 failed"},
  TextCase{"columns21",  {120, 500, 2, 4.0},   21, "120/500 files"},
  TextCase{"columns10",  {120, 500, 2, 4.0},   10, "120/500 f"}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(ProgressMode, WordsAndWhenTheLineIsDrawn) {
  EXPECT_EQ(parseProgressMode("auto"), ProgressMode::Auto);
  EXPECT_EQ(parseProgressMode("ALWAYS"), ProgressMode::Always);
  EXPECT_EQ(parseProgressMode("Never"), ProgressMode::Never);
  EXPECT_EQ(parseProgressMode("sometimes"), std::nullopt);
  struct Case {
    ProgressMode mode;
    bool terminal, quiet, shown;
  };
  for (const Case& c : {Case{ProgressMode::Auto, true, false, true}, Case{ProgressMode::Auto, false, false, false},
                        Case{ProgressMode::Auto, true, true, false}, Case{ProgressMode::Always, false, true, true},
                        Case{ProgressMode::Never, true, false, false}})
    EXPECT_EQ(showsProgress(c.mode, c.terminal, c.quiet), c.shown)
        << static_cast<int>(c.mode) << " " << c.terminal << " " << c.quiet;
}

// The line drawn through a recorder with a clock the test moves.
struct Recorder {
  std::string written;
  double now = 0;
  ProgressLine line{[this](std::string_view text) { written += text; }, [this] { return now; }, 0};
};

TEST(ProgressLine, RedrawsAtMostTenTimesASecondAndAlwaysAtTheEnd) {
  Recorder r;
  r.line.update({1, 3, 0, 0.5});
  const std::string first = "\r\033[K1/3 files, 2.0 files/s, 0:01 gone, 0:01 left";
  EXPECT_EQ(r.written, first);
  r.now = 0.05;
  r.line.update({2, 3, 0, 0.55});
  EXPECT_EQ(r.written, first) << "too soon after the last drawing";
  r.now = 0.06;
  r.line.update({3, 3, 1, 0.6});
  EXPECT_EQ(r.written, first + "\r\033[K3/3 files, 1 failed, 5.0 files/s, 0:01 gone, 0:00 left") << "the last file";
  r.written.clear();
  r.line.clear();
  EXPECT_EQ(r.written, "\r\033[K");
  r.now = 5;
  r.line.update({3, 3, 1, 5});
  EXPECT_EQ(r.written, "\r\033[K") << "nothing is drawn after the end";
}

TEST(ProgressLine, LinesPrintedMeanwhileStandAboveIt) {
  Recorder r;
  r.line.printAbove("tarvex: a.bmp: not a bitmap");
  EXPECT_EQ(r.written, "tarvex: a.bmp: not a bitmap\n") << "no line yet, none to erase or redraw";
  r.written.clear();
  r.line.update({1, 2, 1, 1.0});
  r.line.printAbove("tarvex: b.bmp: not a bitmap");
  const std::string shown = "1/2 files, 1 failed, 1.0 files/s, 0:01 gone, 0:01 left";
  EXPECT_EQ(r.written, "\r\033[K" + shown + "\r\033[Ktarvex: b.bmp: not a bitmap\n\r\033[K" + shown);
}

}  // namespace
}  // namespace tarvex
