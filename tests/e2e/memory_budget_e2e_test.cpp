// Many large pictures at -j 15 within --max-memory, through the built binary:
// the run's peak resident size, read by /usr/bin/time (which adds little of
// its own), stays within the budget and a tenth; a file that alone needs more
// than the budget is converted alone, with a warning.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/bmp_fixture.h"
#include "support/program.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;

struct Measured {
  int status = -1;
  std::int64_t peakBytes = 0;
  std::string err;
};

class MemoryBudgetEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory and quarantine are in every peak";
#endif
    if (access("/usr/bin/time", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/time to read the peak";
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "out");
  }

  // `count` inputs of one noise picture: links to one file, so that the
  // inputs take the disk of one.
  void noiseInputs(int width, int height, int count) {
    test::writeNoiseBmp(dir / "picture.bmp", width, height);
    for (int i = 0; i < count; ++i)
      fs::create_hard_link(dir / "picture.bmp", dir / "in" / ("n" + std::to_string(i) + ".bmp"));
  }

  // Converts the inputs at -j 15 with `options`.
  Measured convert(const std::string& options, const std::string& environment = "") {
    const std::string home = (dir / "home").string();
    const std::string command = "HOME=" + home + " XDG_CONFIG_HOME=" + home + " XDG_RUNTIME_DIR=" + home + " " +
                                environment + " /usr/bin/time -f %M -o " + (dir / "peak").string() + " " +
                                test::programPath() + " -q -j 15 -i " + (dir / "in").string() + " -o " +
                                (dir / "out").string() + " " + options + " 2>" + (dir / "err").string();
    Measured m;
    const int status = std::system(command.c_str());
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m.peakBytes = std::stoll("0" + test::readFile(dir / "peak")) * 1024;
    m.err = test::readFile(dir / "err");
    return m;
  }

  // Every output there, and the same bytes as the first: the inputs are one picture.
  void expectOutputs(int count) {
    const std::string first = test::readFile(dir / "out" / "n0.jpg");
    ASSERT_GT(first.size(), 1000u);
    for (int i = 1; i < count; ++i)
      EXPECT_TRUE(test::readFile(dir / "out" / ("n" + std::to_string(i) + ".jpg")) == first) << "output " << i;
  }

  test::TempDir dir;
};

// A budget the files' estimates fill: the peak stays within it and a tenth.
struct BudgetCase {
  const char* name;
  int width, height, files;
  std::string options;
  std::int64_t budgetBytes;   // as in the options
  std::string environment;
};

void PrintTo(const BudgetCase& c, std::ostream* out) { *out << c.name; }

class MemoryBudgetKept : public MemoryBudgetEndToEnd, public ::testing::WithParamInterface<BudgetCase> {};

TEST_P(MemoryBudgetKept, ThePeakStaysWithinTheBudget) {
  const BudgetCase& c = GetParam();
  noiseInputs(c.width, c.height, c.files);
  const Measured m = convert(c.options, c.environment);
  EXPECT_EQ(m.status, 0) << m.err;
  EXPECT_EQ(m.err, "") << "every file fits the budget";
  EXPECT_LE(m.peakBytes, c.budgetBytes * 11 / 10) << "peak " << (m.peakBytes >> 20) << " MiB";
  expectOutputs(c.files);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Runs, MemoryBudgetKept, ::testing::Values(
  // 100 MP: the coded strips of the file that has the band threads, fifteen
  // of them whatever the processors, wait for the oldest strip to be written.
  BudgetCase{"strips_in_flight", 10000, 10000, 2, "--max-memory=600M", 600ll << 20, "TARVEX_THREADS=15"},
  // Optimized files count their symbols and code them strip by strip, each
  // pass within the window of strips in flight.
  BudgetCase{"optimized_passes", 5000, 5000, 4, "--max-memory=500M --jpg-save-as=OPTIMIZED", 500ll << 20, ""},
  // A progressive file holds its coefficients, 6.4 bytes a pixel at 4:4:4,
  // and its coded scans: two of these do not fit beside each other.
  BudgetCase{"progressive_coefficients", 5000, 5000, 3, "--max-memory=500M --jpg-save-as=PROGRESSIVE", 500ll << 20,
             ""}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(MemoryBudgetEndToEnd, AFileOverTheBudgetIsConvertedAloneWithAWarning) {
  noiseInputs(3000, 2000, 2);
  const Measured m = convert("--max-memory=16M", "TARVEX_THREADS=1");
  EXPECT_EQ(m.status, 0) << m.err;
  for (const char* name : {"n0.bmp", "n1.bmp"}) {
    const std::string warning = "tarvex: warning: " + (dir / "in" / name).string() + " needs about ";
    EXPECT_NE(m.err.find(warning), std::string::npos) << m.err;
  }
  EXPECT_NE(m.err.find(", more than the memory budget of 16 MiB (--max-memory): it is converted alone\n"),
            std::string::npos)
      << m.err;
  // One picture of 18 MB and its encoder (one strip, on one thread) at a
  // time, not two.
  EXPECT_LT(m.peakBytes, 2 * 18'000'000) << "peak " << (m.peakBytes >> 20) << " MiB";
  expectOutputs(2);
}

}  // namespace
}  // namespace tarvex
