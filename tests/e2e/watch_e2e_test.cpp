// --watch as a scanner's drop folder meets it: the built binary watching a
// folder while files are written, moved and copied into it, then ended with
// SIGTERM as a service manager ends it.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "support/bmp_fixture.h"
#include "support/jpeg_info.h"
#include "support/program.h"
#include "support/sanitized.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The longest any wait below may take before the test gives up; on a loaded
// machine a round takes well under a second.
constexpr auto kPatience = std::chrono::seconds(120);

test::BmpSpec picture(int width, int height, int seed) {
  test::BmpSpec spec;
  spec.width = width;
  spec.height = height;
  spec.pixel = [seed](int x, int y) {
    return 0xFF000000u | static_cast<unsigned>((x + seed) % 256) << 16 | static_cast<unsigned>((y * 3) % 256) << 8 |
           static_cast<unsigned>(seed % 256);
  };
  return spec;
}

// The bytes of a bitmap, to be written in pieces.
std::string bitmapBytes(const fs::path& scratch, const test::BmpSpec& spec) {
  test::writeBmp(scratch, spec);
  std::string bytes = test::readFile(scratch);
  fs::remove(scratch);
  return bytes;
}

bool waitUntil(const std::function<bool()>& done) {
  const auto giveUp = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The fields of each joblog line after the header.
std::vector<std::vector<std::string>> joblogRows(const fs::path& path) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(test::readFile(path));
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    if (fields.size() == 8) rows.push_back(fields);
  }
  return rows;
}

// Input -> the statuses its joblog lines give, in order.
std::map<std::string, std::vector<std::string>> joblogStatuses(const fs::path& path) {
  std::map<std::string, std::vector<std::string>> statuses;
  for (const auto& row : joblogRows(path)) statuses[row[4]].push_back(row[3]);
  return statuses;
}

std::size_t jpegsBelow(const fs::path& root) {
  std::size_t count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    count += entry.path().extension() == ".jpg" && !test::isTemporaryName(entry.path().filename().string());
  return count;
}

// Peak resident memory of a process, in kB.
long peakMemoryKb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  return -1;
}

class WatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(in());
    fs::create_directories(dir / "outside");
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      test::waitForProgram(pid_);
    }
  }

  fs::path in() const { return dir / "in"; }
  fs::path out() const { return dir / "out"; }
  fs::path joblog() const { return dir / "log"; }

  // Starts the watch and waits until a first file written into the folder
  // is converted: from then on the watches stand.
  void startWatch(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"-q", "-i", in().string(), "-o", out().string(), "--watch",
                                     "--joblog=" + joblog().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = test::startProgram(args, home.path(), dir / "err", dir.path());
    // Moved in whole: the first pass's listing may run while it is written,
    // and would read a half file.
    fs::create_directories(dir / "outside");
    test::writeBmp(dir / "outside/probe.bmp", picture(4, 4, 0));
    fs::rename(dir / "outside/probe.bmp", in() / "probe.bmp");
    ASSERT_TRUE(waitUntil([&] { return fs::exists(out() / "probe.jpg"); })) << test::readFile(dir / "err");
  }

  // Sends SIGTERM and returns the exit status.
  int stopWatch() {
    kill(pid_, SIGTERM);
    const int status = test::waitForProgram(pid_);
    pid_ = -1;
    return status;
  }

  TempDir home;
  TempDir dir;
  int pid_ = -1;
};

// A file written in two halves a second apart is read once, after its
// closing: the first half alone never becomes an output.
TEST_F(WatchTest, AFileIsReadOnceAfterItIsClosed) {
  startWatch();
  const std::string bytes = bitmapBytes(dir / "outside/scratch.bmp", picture(300, 200, 7));
  {
    std::ofstream file(in() / "slow.bmp", std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
    file.flush();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_FALSE(fs::exists(out() / "slow.jpg"));
    file.write(bytes.data() + bytes.size() / 2, static_cast<std::streamsize>(bytes.size() - bytes.size() / 2));
  }
  ASSERT_TRUE(waitUntil([&] { return fs::exists(out() / "slow.jpg"); }));
  EXPECT_EQ(stopWatch(), 0);
  const test::JpegInfo info = test::readJpegInfo(test::readFile(out() / "slow.jpg"));
  EXPECT_TRUE(info.valid);
  EXPECT_EQ(info.width, 300);
  EXPECT_EQ(joblogStatuses(joblog())[(in() / "slow.bmp").string()], std::vector<std::string>{"converted"});
}

// A file moved in, a sub-folder made with files in it at once, and a whole
// folder moved in: each file is converted into its own folder, and the
// joblog counts on from the files that were there.
TEST_F(WatchTest, FilesAndFoldersThatArriveAreConverted) {
  test::writeBmp(in() / "there.bmp", picture(8, 8, 9));
  startWatch();
  test::writeBmp(dir / "outside/moved.bmp", picture(20, 10, 1));
  fs::rename(dir / "outside/moved.bmp", in() / "moved.bmp");
  fs::create_directories(in() / "new/deeper");
  test::writeBmp(in() / "new/deeper/made.bmp", picture(10, 20, 2));
  fs::create_directories(dir / "outside/tree/sub");
  test::writeBmp(dir / "outside/tree/sub/carried.bmp", picture(12, 12, 3));
  fs::rename(dir / "outside/tree", in() / "tree");
  test::writeFile(in() / "notes.txt", "not a picture");
  test::writeFile(in() / "damaged.bmp", "BM damaged");
  for (const char* name : {"moved.jpg", "new/deeper/made.jpg", "tree/sub/carried.jpg"})
    EXPECT_TRUE(waitUntil([&] { return fs::exists(out() / name); })) << name;
  ASSERT_TRUE(waitUntil([&] { return joblogStatuses(joblog()).count((in() / "damaged.bmp").string()) == 1; }));
  // A failed file is reported and the watch goes on.
  test::writeBmp(in() / "after.bmp", picture(6, 6, 4));
  EXPECT_TRUE(waitUntil([&] { return fs::exists(out() / "after.jpg"); }));
  EXPECT_EQ(stopWatch(), 1);
  EXPECT_EQ(jpegsBelow(out()), 6u);
  EXPECT_FALSE(fs::exists(out() / "notes.jpg"));
  std::set<std::string> places;
  for (const auto& row : joblogRows(joblog()))
    EXPECT_TRUE(places.insert(row[0]).second) << "Seq " << row[0] << " twice";
}

// Thousands of files at once, more than a round takes and perhaps more than
// the kernel queues: every one is converted.
TEST_F(WatchTest, ABurstOfFilesIsQueuedNotDropped) {
  startWatch({"--progress=never"});
  constexpr int kFiles = 5000;
  const std::string bytes = bitmapBytes(dir / "outside/scratch.bmp", picture(8, 8, 5));
  for (int i = 0; i < kFiles; ++i) test::writeFile(in() / ("burst" + std::to_string(i) + ".bmp"), bytes);
  EXPECT_TRUE(waitUntil([&] { return jpegsBelow(out()) == kFiles + 1; })) << jpegsBelow(out());
  EXPECT_EQ(stopWatch(), 0);
  const auto statuses = joblogStatuses(joblog());
  for (int i = 0; i < kFiles; i += 499)
    EXPECT_EQ(statuses.at((in() / ("burst" + std::to_string(i) + ".bmp")).string()).back(), "converted");
}

// SIGTERM while files are being converted: the run ends with 0, and what it
// wrote are whole JPEG files.
TEST_F(WatchTest, SigtermEndsWithZeroAndWholeOutputs) {
  startWatch({"-j", "2"});
  for (int i = 0; i < 40; ++i) test::writeBmp(in() / ("big" + std::to_string(i) + ".bmp"), picture(800, 600, i));
  ASSERT_TRUE(waitUntil([&] { return jpegsBelow(out()) >= 2; }));
  EXPECT_EQ(stopWatch(), 0) << test::readFile(dir / "err");
  for (const auto& entry : fs::directory_iterator(out())) {
    const std::string name = entry.path().filename().string();
    ASSERT_FALSE(test::isTemporaryName(name)) << name;
    const std::string jpeg = test::readFile(entry.path());
    EXPECT_TRUE(test::readJpegInfo(jpeg).valid) << name;
    EXPECT_TRUE(jpeg.ends_with("\xFF\xD9")) << name;
  }
}

// Memory stays flat over many files: the peak after the last thousand is
// the peak after the first, give or take what one round holds.
TEST_F(WatchTest, MemoryStaysFlatOverManyFiles) {
#ifdef TARVEX_SANITIZED
  GTEST_SKIP() << "the sanitizer keeps freed memory in quarantine";
#endif
  startWatch({"-j", "2"});
  constexpr int kRound = 1000;
  const std::string bytes = bitmapBytes(dir / "outside/scratch.bmp", picture(64, 48, 6));
  // The first round warms the allocator's arenas of the threads a loaded
  // machine happens to start; the rounds after it must not grow.
  std::vector<long> peaks;
  for (int round = 0; round < 6; ++round) {
    for (int i = 0; i < kRound; ++i)
      test::writeFile(in() / ("r" + std::to_string(round) + "f" + std::to_string(i) + ".bmp"), bytes);
    ASSERT_TRUE(waitUntil([&] { return jpegsBelow(out()) == static_cast<std::size_t>((round + 1) * kRound + 1); }));
    peaks.push_back(peakMemoryKb(pid_));
  }
  EXPECT_EQ(stopWatch(), 0);
  EXPECT_LE(peaks.back() - peaks[1], 6 * 1024) << peaks[1] << " kB, then " << peaks.back() << " kB";
}

}  // namespace
}  // namespace tarvex
