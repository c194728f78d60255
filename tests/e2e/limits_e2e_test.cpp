// Option values that ask for too much, through the built binary: each run ends
// soon, never by a signal, in little memory, with or without an address-space
// limit; a case over a bound fails with its reason and writes nothing, a case
// just inside gives the picture. And a run killed while it saves leaves the old
// or the new output, nothing else.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <FreeImage.h>

#include "support/bmp_fixture.h"
#include "support/jpeg_info.h"
#include "support/program.h"
#include "support/sanitized.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;

constexpr rlim_t kAddressSpaceLimit = rlim_t{1} << 30;
constexpr long kMaxResidentKb = 512 * 1024;
constexpr auto kHangAfter = std::chrono::seconds(30);  // far above a normal run: only a hang reaches it

struct Outcome {
  int status = -1;  // exit status, -1 when ended by a signal
  int signal = 0;
  long residentKb = 0;
  std::string err;
};

// Starts the binary with `args` (own HOME and XDG folders under `dir`),
// standard error into `errFile` (or nowhere), under an address-space limit
// when `limit` is not 0.
pid_t startProgram(const std::vector<std::string>& args, const fs::path& dir, const fs::path& errFile, rlim_t limit) {
  const test::ChildLimit addressSpace = limit ? test::ChildLimit{RLIMIT_AS, limit} : test::ChildLimit{};
  return test::startProgram(args, dir / "home", errFile, {}, addressSpace);
}

// Runs the binary to its end; a run that hangs is killed.
Outcome runBounded(const std::vector<std::string>& args, const fs::path& dir, rlim_t limit) {
  const fs::path errFile = dir / "stderr";
  const pid_t pid = startProgram(args, dir, errFile, limit);
  Outcome outcome;
  int status = 0;
  rusage usage{};
  const auto deadline = std::chrono::steady_clock::now() + kHangAfter;
  while (wait4(pid, &status, WNOHANG, &usage) == 0) {
    if (std::chrono::steady_clock::now() > deadline) kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  outcome.residentKb = usage.ru_maxrss;
  outcome.err = test::readFile(errFile);
  return outcome;
}

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.insert(entry.path().lexically_relative(folder).string());
  return names;
}

struct LimitCase {
  const char* name;
  std::vector<std::string> args;  // "DIR" stands for the test's folder
  int status;
  const char* message;        // in standard error; "" when none is looked for
  const char* output;         // the file made in out/, "" for none
  int width = 0, height = 0;  // of that output; 0 when any
  const char* input = "tiny";  // "tiny" (64 x 48) or "long" (50000 x 40)
};

const std::string kSide = "more than 65500 pixels on a side";
const std::string kBudget = "more than the 256000000 pixels allowed";
const std::string kTooBig = "is too big for the picture and is left out";

// clang-format off
const LimitCase kCases[] = {
  {"TallColumn",        {"--width=1", "--height=1100000000"},         1, kSide.c_str(),   ""},
  {"WideRow",           {"--width=600000000", "--height=1"},          1, kSide.c_str(),   ""},
  {"RowAtTheSide",      {"--width=65500", "--height=1"},              0, "",              "tiny.jpg", 65500, 1},
  {"RowOverTheSide",    {"--width=65501", "--height=1"},              1, kSide.c_str(),   ""},
  {"ColumnAtTheSide",   {"--width=1", "--height=65500"},              0, "",              "tiny.jpg", 1, 65500},
  {"Square30000",       {"--width=30000", "--height=30000"},          1, kBudget.c_str(), ""},
  {"Square65535",       {"--width=65535", "--height=65535"},          1, kSide.c_str(),   ""},
  {"OverTheBudget",     {"--width=16000", "--height=16001"},          1, kBudget.c_str(), ""},
  {"HugePadding",       {"--wm-text=x", "--wm-text-padding=16000"},  0, "",              "tiny.jpg", 64, 48},
  {"HugeFont",          {"--wm-text=Hello world", "--wm-font-size=4000"}, 0, "",         "tiny.jpg", 64, 48},
  {"HugeFontTurned",    {"--wm-text=Hello world", "--wm-font-size=4000", "--wm-text-rotation=37"},
                                                                      0, "",              "tiny.jpg", 64, 48},
  {"WideMarkTurned",    {"--wm-image=DIR/wide.jpg", "--wm-image-rotation=37"}, 0, "",    "tiny.jpg", 64, 48},
  {"WideMarkUpright",   {"--wm-image=DIR/wide.jpg"},                  0, "",              "tiny.jpg", 64, 48},
  {"MaskAbove",         {"--filename-mask=../up.jpg"},                1, "holds a \"..\" segment", ""},
  {"MaskAboveProfile",  {"--profile=DIR/up.ini"},                     1, "holds a \"..\" segment", ""},
  {"MaskAbsolute",      {"--filename-mask=DIR/abs.jpg"},              1, "is an absolute path", ""},
  {"MaskThroughLink",   {"--filename-mask=away/a.jpg"},               1, "leads outside the output folder", ""},
  {"MaskIntoSubfolder", {"--filename-mask=sub/a.jpg"},                0, "",              "sub/a.jpg", 64, 48},
  {"MaskIntoNoFolder",  {"--filename-mask=none/a.jpg"},               1, "\"none/a.jpg\" is in a folder that does not exist", ""},
  {"LongTurnedUpright", {"--rotation=90"},                            0, "",              "long.jpg", 40, 50000, "long"},
  {"LongTurnedAslant",  {"--rotation=45"},                            1, "the rotated picture would be", "", 0, 0, "long"},
};
// clang-format on

class LimitsEndToEnd : public testing::TestWithParam<std::tuple<LimitCase, bool>> {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "out" / "sub");
    fs::create_directories(dir / "away");
    fs::create_symlink(dir / "away", dir / "out" / "away");
    test::BmpSpec spec;
    const bool isLong = std::string(std::get<0>(GetParam()).input) == "long";
    spec.width = isLong ? 50000 : 64;
    spec.height = isLong ? 40 : 48;
    if (isLong) spec.pixel = [](int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(x ^ y) * 0x010101u; };
    test::writeBmp(dir / (std::string(std::get<0>(GetParam()).input) + ".bmp"), spec);
    test::writeFile(dir / "wide.jpg", test::tinyJpegDeclaring(30000, 16));
    test::writeFile(dir / "up.ini", "[cli]\r\n--filename-mask = ../up.jpg\r\n");
  }
  test::TempDir dir;
};

TEST_P(LimitsEndToEnd, EndsSoonInLittleMemoryWithItsReason) {
  const auto& [c, limited] = GetParam();
#ifdef TARVEX_SANITIZED
  if (limited) GTEST_SKIP() << "an address-space limit cannot hold the sanitizer's shadow memory";
#endif
  const fs::path input = dir / (std::string(c.input) + ".bmp");
  std::vector<std::string> args{"-i", input.string(), "-o", (dir / "out").string()};
  for (std::string a : c.args) {
    if (auto at = a.find("DIR"); at != std::string::npos) a.replace(at, 3, dir.path().string());
    args.push_back(a);
  }
  const Outcome r = runBounded(args, dir.path(), limited ? kAddressSpaceLimit : 0);
  ASSERT_EQ(r.signal, 0) << "killed by signal " << r.signal << "\n" << r.err;
  EXPECT_EQ(r.status, c.status) << r.err;
#ifndef TARVEX_SANITIZED
  EXPECT_LT(r.residentKb, kMaxResidentKb);
#endif
  if (*c.message) {
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tarvex: " + input.string() + ": "), std::string::npos) << r.err;
  }
  std::set<std::string> expected{"sub", "away"};
  if (*c.output) expected.insert(c.output);
  EXPECT_EQ(namesIn(dir / "out"), expected);
  EXPECT_FALSE(fs::exists(dir / "up.jpg"));
  EXPECT_FALSE(fs::exists(dir / "abs.jpg"));
  EXPECT_TRUE(fs::is_empty(dir / "away"));
  if (!*c.output) return;
  const test::JpegInfo info = test::readJpegInfo(test::readFile(dir / "out" / c.output));
  ASSERT_TRUE(info.valid);
  EXPECT_EQ(info.width, c.width);
  EXPECT_EQ(info.height, c.height);
}

INSTANTIATE_TEST_SUITE_P(Cases, LimitsEndToEnd, testing::Combine(testing::ValuesIn(kCases), testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_Limited" : "_Unlimited");
                         });

// ----------------------------------------------- large turned watermarks

struct MarkCase {
  const char* name;
  int side;                       // of the square the black input is resized to
  std::vector<std::string> args;  // "DIR" stands for the test's folder
};

// The fraction of pixels of the JPEG at `path`, read at an eighth of its
// size, that are lighter than the black picture under the watermark.
double markedShare(const fs::path& path, int side) {
  FIBITMAP* dib = FreeImage_Load(FIF_JPEG, path.c_str(), (side / 8) << 16);  // the reduced size in the high word
  if (!dib) return 0;
  const unsigned width = FreeImage_GetWidth(dib), height = FreeImage_GetHeight(dib);
  long marked = 0;
  for (unsigned y = 0; y < height; ++y) {
    const BYTE* line = FreeImage_GetScanLine(dib, static_cast<int>(y));
    for (unsigned x = 0; x < width; ++x) marked += line[3 * x + 1] > 60;
  }
  FreeImage_Unload(dib);
  return static_cast<double>(marked) / (width * height);
}

// The picture, the watermark and every raster of its turn together stay
// within one figure: marks far larger than the picture's own allowance once
// turned are drawn, under an address-space limit of 1 GiB.
class LargeTurnedMark : public testing::TestWithParam<MarkCase> {};

TEST_P(LargeTurnedMark, IsDrawnUnderTheAddressSpaceLimit) {
#ifdef TARVEX_SANITIZED
  GTEST_SKIP() << "an address-space limit cannot hold the sanitizer's shadow memory";
#endif
  const MarkCase& c = GetParam();
  test::TempDir dir;
  fs::create_directories(dir / "out");
  test::BmpSpec spec;
  spec.width = 64;
  spec.height = 48;
  spec.pixel = [](int, int) { return 0xFF000000u; };
  test::writeBmp(dir / "black.bmp", spec);
  test::writeFile(dir / "wide.jpg", test::tinyJpegDeclaring(8000, 2000));
  std::vector<std::string> args{"-i", (dir / "black.bmp").string(), "-o", (dir / "out").string(),
                                "--width=" + std::to_string(c.side), "--height=" + std::to_string(c.side)};
  for (std::string a : c.args) {
    if (auto at = a.find("DIR"); at != std::string::npos) a.replace(at, 3, dir.path().string());
    args.push_back(a);
  }
  const Outcome r = runBounded(args, dir.path(), kAddressSpaceLimit);
  ASSERT_EQ(r.signal, 0) << r.err;
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const test::JpegInfo info = test::readJpegInfo(test::readFile(dir / "out" / "black.jpg"));
  EXPECT_EQ(info.width, c.side);
  EXPECT_EQ(info.height, c.side);
  EXPECT_GT(markedShare(dir / "out" / "black.jpg", c.side), 0.001) << "the watermark is on the picture";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, LargeTurnedMark, testing::Values(
  MarkCase{"Text1000At45",    16000, {"--wm-text=Hello%eol%World", "--wm-font-size=1000", "--wm-text-rotation=45"}},
  MarkCase{"Picture8000At45", 16000, {"--wm-image=DIR/wide.jpg", "--wm-image-rotation=45"}},
  MarkCase{"Text2900At30",    8000,  {"--wm-text=Hello%eol%World", "--wm-font-size=2900", "--wm-text-rotation=30"}}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Starts the binary with `args` and kills it after `delay`; false when it
// ended on its own first.
bool killedAfter(const std::vector<std::string>& args, const fs::path& dir, std::chrono::microseconds delay) {
  const pid_t pid = startProgram(args, dir, {}, 0);
  std::this_thread::sleep_for(delay);
  const bool running = waitpid(pid, nullptr, WNOHANG) == 0;
  if (running) kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return running;
}

// Whatever the moment of the kill, the folder holds the old output or the new
// one, whole. A file that replaces another needs a name of its own for the
// rename, so a kill in that last instant may leave it under a hidden
// temporary name, whole: never a part of one. Where unnamed files are not
// to be had, a part of one is what a kill leaves, for the next run to clear.
TEST(SaveEndToEnd, AKilledRunLeavesTheOldOrTheNewOutputOnly) {
  test::TempDir dir;
  fs::create_directories(dir / "out");
  const bool unnamed = test::writesUnnamedFilesIn(dir / "out");
  test::BmpSpec spec;
  spec.width = 2400;
  spec.height = 1800;
  spec.pixel = [](int x, int y) { return static_cast<std::uint32_t>(0xFF000000u | (x * 7919u + y * 104729u) * 2654435761u >> 8); };
  test::writeBmp(dir / "big.bmp", spec);
  const std::vector<std::string> base{"-q", "-i", (dir / "big.bmp").string(), "-o", (dir / "out").string()};
  const fs::path output = dir / "out" / "big.jpg";
  auto withQuality = [&](const char* quality) {
    std::vector<std::string> args = base;
    args.push_back(std::string("--jpg-quality=") + quality);
    return args;
  };
  // The shorter of two runs: on a busy machine the first may take far longer.
  std::chrono::microseconds whole = std::chrono::microseconds::max();
  auto timedRun = [&](const char* quality) {
    const auto start = std::chrono::steady_clock::now();
    const Outcome run = runBounded(withQuality(quality), dir.path(), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    whole = std::min(whole, std::chrono::duration_cast<std::chrono::microseconds>(took));
    return run;
  };
  const Outcome first = timedRun("95");
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string fresh = test::readFile(output);
  const Outcome second = timedRun("20");
  ASSERT_EQ(second.status, 0) << second.err;
  const std::string old = test::readFile(output);
  ASSERT_NE(old, fresh);
  // One run killed after `percent` of `whole`; true when it still ran.
  auto killedRun = [&](int percent) {
    const bool killed = killedAfter(withQuality("95"), dir.path(), whole * percent / 100);
    for (const std::string& name : namesIn(dir / "out")) {
      if (name == "big.jpg") continue;
      EXPECT_TRUE(test::isTemporaryName(name)) << percent << "% left " << name;
      EXPECT_TRUE(!unnamed || test::readFile(dir / "out" / name) == fresh) << percent << "% left a part in " << name;
      fs::remove(dir / "out" / name);
    }
    const std::string now = test::readFile(output);
    EXPECT_TRUE(now == old || now == fresh) << percent << "%: " << now.size() << " bytes, neither old nor new";
    test::writeFile(output, old);
    return killed;
  };
  // The save is the last part of a run: most kills fall late. Should every
  // run end before its kill, the times are halved and the runs made again.
  int killed = 0;
  for (int round = 0; round < 4 && killed == 0; ++round, whole /= 2)
    for (int percent : {10, 40, 60, 75, 85, 90, 95, 100}) killed += killedRun(percent);
  EXPECT_GT(killed, 0);
}

// What a killed run of old left behind is cleared by the next run into the
// folder once it is stale; a fresh one may still be another run's.
TEST(SaveEndToEnd, StaleTemporaryFilesAreRemovedByTheNextRun) {
  test::TempDir dir;
  fs::create_directories(dir / "out");
  test::writeBmp(dir / "in.bmp", {});
  test::writeFile(dir / "out" / ".tarvex-0badf00d.tmp", "left by a killed run");
  test::writeFile(dir / "out" / ".tarvex-00c0ffee.tmp", "being written");
  const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(dir / "out" / ".tarvex-0badf00d.tmp", hourAgo);
  ASSERT_EQ(runBounded({"-q", "-i", (dir / "in.bmp").string(), "-o", (dir / "out").string()}, dir.path(), 0).status, 0);
  EXPECT_EQ(namesIn(dir / "out"), (std::set<std::string>{".tarvex-00c0ffee.tmp", "in.jpg"}));
}

}  // namespace
}  // namespace tarvex
