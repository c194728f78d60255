// Runs of many files as a user meets them: the built binary on folder trees,
// globs and path lists, with what it prints, its status and every file it
// wrote.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "support/bmp_fixture.h"
#include "support/program.h"
#include "support/tree_files.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::RunResult;
using test::TempDir;

const std::vector<std::string> kBanner = {"Velmora BMP to JPG 2.7", "(c) 2009-2026 Velmora",
                                          "https://www.velmora.example/", " "};

using test::filesBelow;
using test::namesOf;
using test::parseFlatJson;
using test::picture;
using test::writeBitmap;

std::vector<std::string> splitLines(const std::string& text) {
  RunResult r;
  r.out = text;
  return r.lines();
}

class BulkTest : public ::testing::Test {
 protected:
  // The tree every table case starts from.
  void makeTree() {
    writeBitmap(dir / "in/a.bmp", picture(32, 16, 1));
    writeBitmap(dir / "in/x.rle", picture(12, 10, 2));
    fs::create_directories(dir / "in/sub dir/\xC3\xBC");
    writeBitmap(dir / "in/sub dir/b.BMP", picture(20, 10, 3));
    writeBitmap(dir / "in/sub dir/\xC3\xBC/c.dib", picture(8, 8, 4));
    writeBitmap(dir / "in/.hidden/h.bmp", picture(8, 8, 5));
    test::writeFile(dir / "in/notes.txt", "not a picture\n");
    fs::create_directory_symlink("..", dir / "in/sub dir/loop");
  }

  // {T} in an argument or a line stands for the test folder.
  std::string expand(std::string text) const {
    for (std::size_t at; (at = text.find("{T}")) != std::string::npos;) text.replace(at, 3, dir.path().string());
    return text;
  }

  RunResult run(std::vector<std::string> args, const std::string& input = "") {
    for (std::string& arg : args) arg = expand(arg);
    return test::runProgram(args, home, dir.path().string(), input);
  }

  std::vector<std::string> expandAll(const std::vector<std::string>& lines) const {
    std::vector<std::string> out;
    for (const std::string& line : lines) out.push_back(expand(line));
    return out;
  }

  TempDir home;
  TempDir dir;
};

struct TreeCase {
  const char* name;
  std::vector<std::string> args;
  std::set<std::string> outputs;       // .jpg files below the test folder afterwards
  std::vector<std::string> out;        // standard output after the banner
  std::vector<std::string> err;
  int status;
};

class BulkTreeTest : public BulkTest, public ::testing::WithParamInterface<TreeCase> {};

// The lines of a list run; `failed` counts the inputs that added nothing,
// which count among the files too. A folder or a list converts as the walk
// finds its files, so its import is complete once the walk ends; files named
// one by one are all known before.
std::vector<std::string> convertedLines(int added, int converted, int failed = 0, int notAdded = 0,
                                        bool walked = true) {
  const std::string imported = "Import complete, new files added: " + std::to_string(added);
  std::vector<std::string> lines = {"Preparing...", "Importing...", walked ? "Converting..." : imported,
                                    walked ? imported : "Converting...", "Conversion complete",
                                    "Files converted: " + std::to_string(converted) + " of " +
                                        std::to_string(added + notAdded)};
  if (failed) lines.push_back("Files failed: " + std::to_string(failed));
  return lines;
}

TEST_P(BulkTreeTest, WritesTheOutputsAndSaysWhatHappened) {
  const TreeCase& c = GetParam();
  makeTree();
  writeBitmap(dir / "in/s/a.bmp", picture(6, 6, 6));
  writeBitmap(dir / "two/a.dib", picture(7, 5, 7));
  writeBitmap(dir / "two/a.bmp", picture(5, 7, 8));
  fs::create_directories(dir / "bad");
  test::writeFile(dir / "bad/bad.bmp", "BM damaged");
  writeBitmap(dir / "bad/good.bmp", picture(9, 9, 9));
  fs::create_directory(dir / "empty");
  test::writeFile(dir / "list.txt", expand("in/a.bmp\n{T}/in/sub dir/b.BMP\r\n\n"));
  RunResult r = run(c.args);
  std::set<std::string> jpegs;
  for (const std::string& name : namesOf(filesBelow(dir.path())))
    if (name.ends_with(".jpg")) jpegs.insert(name);
  EXPECT_EQ(jpegs, c.outputs);
  std::vector<std::string> out = kBanner;
  for (const std::string& line : expandAll(c.out)) out.push_back(line);
  EXPECT_EQ(r.lines(), out);
  EXPECT_EQ(splitLines(r.err), expandAll(c.err));
  EXPECT_EQ(r.status, c.status);
}

const std::vector<std::string> kTreeOutputs = {"out/a.jpg", "out/s/a.jpg", "out/sub dir/b.jpg",
                                               "out/sub dir/\xC3\xBC/c.jpg", "out/x.jpg"};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Trees, BulkTreeTest, ::testing::Values(
  // Hidden folders, text files and the link back up are left out; the
  // folders below the one given are made in the output folder.
  TreeCase{"NestedFolders", {"-i", "in", "-o", "out"},
           {kTreeOutputs.begin(), kTreeOutputs.end()}, convertedLines(5, 5), {}, 0},
  TreeCase{"BesideTheInputs", {"-i", "in"},
           {"in/a.jpg", "in/s/a.jpg", "in/sub dir/b.jpg", "in/sub dir/\xC3\xBC/c.jpg", "in/x.jpg"}, convertedLines(5, 5),
           {}, 0},
  TreeCase{"NoSubfolders", {"-i", "in", "-o", "out", "--no-subfolders", "-j", "8"},
           {"out/a.jpg", "out/a (1).jpg", "out/b.jpg", "out/c.jpg", "out/x.jpg"}, convertedLines(5, 5),
           {"tarvex: warning: {T}/in/s/a.bmp and {T}/in/a.bmp would both be saved as {T}/out/a.jpg; "
            "{T}/in/s/a.bmp is saved as {T}/out/a (1).jpg"}, 0},
  TreeCase{"TwoInputsOneName", {"-i", "two/a.dib", "two/a.bmp", "-o", "out"},
           {"out/a.jpg", "out/a (1).jpg"}, convertedLines(2, 2, 0, 0, false),
           {"tarvex: warning: {T}/two/a.dib and {T}/two/a.bmp would both be saved as {T}/out/a.jpg; "
            "{T}/two/a.dib is saved as {T}/out/a (1).jpg"}, 0},
  TreeCase{"DamagedBitmap", {"-i", "bad", "-o", "out"},
           {"out/good.jpg"}, convertedLines(2, 1, 1), {"tarvex: {T}/bad/bad.bmp: not a bitmap"}, 1},
  TreeCase{"MissingInput", {"-i", "two/a.bmp", "{T}/nothere.bmp", "-o", "out"},
           {"out/a.jpg"}, convertedLines(1, 1, 1, 1, false), {"tarvex: input {T}/nothere.bmp does not exist"}, 1},
  TreeCase{"FolderWithoutBitmaps", {"-i", "empty", "-o", "out"},
           {}, {"Preparing...", "Error: Invalid input file"}, {"tarvex: input {T}/empty/ has no bitmap in it"}, 1},
  // A list keeps the folders of its paths, an absolute one as read from
  // the current folder.
  TreeCase{"PathList", {"--files-from=list.txt", "-o", "out"},
           {"out/in/a.jpg", "out/in/sub dir/b.jpg"}, convertedLines(2, 2), {}, 0},
  TreeCase{"OnlyDamaged", {"-i", "bad/bad.bmp", "bad/bad.bmp", "-o", "out"},
           {}, convertedLines(1, 0, 1, 0, false), {"tarvex: {T}/bad/bad.bmp: not a bitmap"}, 1}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(BulkTest, NulSeparatedListFromStandardInput) {
  makeTree();
  RunResult r = run({"-q", "--files0-from=-", "-o", "out"}, "in/a.bmp\0in/x.rle\0"s);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(namesOf(filesBelow(dir / "out")), (std::set<std::string>{"in/a.jpg", "in/x.jpg"}));
}

// Every output of a pool is the file its own run of one file writes.
TEST_F(BulkTest, AnyNumberOfWorkersWritesTheBytesOfSingleRuns) {
  for (int i = 0; i < 24; ++i)
    writeBitmap(dir / ("in/f" + std::to_string(i / 8) + "/p" + std::to_string(i) + ".bmp"),
                   picture(16 + i * 9, 12 + i * 5, i));
  // Two larger ones go through the bands beside the other workers.
  writeBitmap(dir / "in/big1.bmp", picture(1200, 900, 50));
  writeBitmap(dir / "in/big2.bmp", picture(1100, 1000, 51));
  ASSERT_EQ(run({"-q", "-i", "in", "-o", "one", "-j", "1"}).status, 0);
  RunResult eight = run({"-q", "-i", "in", "-o", "eight", "--jobs=8"});
  ASSERT_EQ(eight.status, 0) << eight.err;
  const auto serial = filesBelow(dir / "one");
  EXPECT_EQ(serial.size(), 26u);
  EXPECT_EQ(filesBelow(dir / "eight"), serial);
  for (const auto& [name, bytes] : serial) {
    fs::path input = dir / "in" / fs::path(name).replace_extension(".bmp");
    const fs::path folder = dir / "single" / fs::path(name).parent_path();
    fs::create_directories(folder);
    ASSERT_EQ(run({"-q", "-i", input.string(), "-o", folder.string()}).status, 0);
  }
  EXPECT_EQ(filesBelow(dir / "single"), serial);
}

struct ExistsCase {
  const char* mode;
  std::set<std::string> outputs;  // afterwards
  bool keepsOld;                  // a.jpg still holds what was there
  std::vector<std::string> tail;  // standard output after "Converting..."
  std::vector<std::string> err;
  int status;
};

class BulkExistsTest : public BulkTest, public ::testing::WithParamInterface<ExistsCase> {};

// A rerun over a folder whose outputs are there: a.jpg stands for one from
// elsewhere, b.jpg for one of the first run.
TEST_P(BulkExistsTest, RerunMeetsTheExistingOutputs) {
  const ExistsCase& c = GetParam();
  writeBitmap(dir / "in/a.bmp", picture(10, 10, 1));
  writeBitmap(dir / "in/b.bmp", picture(12, 10, 2));
  fs::create_directory(dir / "out");
  test::writeFile(dir / "out/a.jpg", "old");
  RunResult r = run({"-i", "in", "-o", "out", std::string("--exists=") + c.mode});
  const auto files = filesBelow(dir / "out");
  EXPECT_EQ(namesOf(files), c.outputs);
  EXPECT_EQ(files.at("a.jpg") == "old", c.keepsOld);
  std::vector<std::string> out = kBanner;
  for (const char* line : {"Preparing...", "Importing...", "Converting...", "Import complete, new files added: 2"})
    out.push_back(line);
  out.insert(out.end(), c.tail.begin(), c.tail.end());
  EXPECT_EQ(r.lines(), out);
  EXPECT_EQ(splitLines(r.err), expandAll(c.err));
  EXPECT_EQ(r.status, c.status);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Modes, BulkExistsTest, ::testing::Values(
  ExistsCase{"overwrite", {"a.jpg", "b.jpg"}, false, {"Conversion complete", "Files converted: 2 of 2"}, {}, 0},
  ExistsCase{"skip", {"a.jpg", "b.jpg"}, true,
             {"Conversion complete", "Files converted: 1 of 2", "Files skipped: 1"}, {}, 0},
  ExistsCase{"rename", {"a.jpg", "a (1).jpg", "b.jpg"}, true, {"Conversion complete", "Files converted: 2 of 2"}, {}, 0},
  ExistsCase{"FAIL", {"a.jpg", "b.jpg"}, true, {"Conversion complete", "Files converted: 1 of 2", "Files failed: 1"},
             {"tarvex: {T}/in/a.bmp: the output {T}/out/a.jpg exists already"}, 1}),
  [](const auto& info) { return std::string(info.param.mode); });
// clang-format on

TEST_F(BulkTest, JsonLinesAreAllThereIsOnStandardOutput) {
  writeBitmap(dir / "in/a.bmp", picture(32, 16, 1));
  fs::create_directories(dir / "in");
  test::writeFile(dir / "in/bad.bmp", "BM damaged");
  RunResult r = run({"-i", "in", "-o", "out", "--json", "-j", "2"});
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> lines = r.lines();
  ASSERT_EQ(lines.size(), 3u) << r.out;
  std::map<std::string, std::map<std::string, std::string>> byInput;
  for (std::size_t i = 0; i < 2; ++i) {
    auto record = parseFlatJson(lines[i]);
    byInput[record["input"]] = record;
  }
  const auto& good = byInput[expand("{T}/in/a.bmp")];
  EXPECT_EQ(good.at("status"), "converted");
  EXPECT_EQ(good.at("output"), expand("{T}/out/a.jpg"));
  EXPECT_EQ(good.at("width"), "32");
  EXPECT_EQ(good.at("height"), "16");
  EXPECT_EQ(good.at("bytes"), std::to_string(fs::file_size(dir / "out/a.jpg")));
  EXPECT_EQ(good.at("reason"), "null");
  const auto& bad = byInput[expand("{T}/in/bad.bmp")];
  EXPECT_EQ(bad.at("status"), "failed");
  EXPECT_EQ(bad.at("reason"), "not a bitmap");
  EXPECT_EQ(bad.at("bytes"), "null");
  auto summary = parseFlatJson(lines[2]);
  EXPECT_EQ(summary.at("added"), "2");
  EXPECT_EQ(summary.at("converted"), "1");
  EXPECT_EQ(summary.at("skipped"), "0");
  EXPECT_EQ(summary.at("failed"), "1");
  EXPECT_NO_THROW(std::stod(summary.at("seconds")));
  EXPECT_EQ(splitLines(r.err), expandAll({"tarvex: {T}/in/bad.bmp: not a bitmap"}));
}

// With -d each file is named as it starts and as it is saved; a file that
// fails before it is named shows the name made last.
TEST_F(BulkTest, DebugLinesFollowEachFileInListOrder) {
  writeBitmap(dir / "in/a_good.bmp", picture(8, 6, 1));
  test::writeFile(dir / "in/b_bad.bmp", "BM damaged");
  writeBitmap(dir / "in/c_good.bmp", picture(8, 6, 2));
  RunResult r = run({"-d", "-i", "in", "-o", "out", "-j", "1"});
  EXPECT_EQ(r.status, 1);
  const std::string expected = expand(
      "Processing: {T}/in/a_good.bmp\nSaving As: {T}/out/a_good.jpg\nOK\n"
      "Processing: {T}/in/b_bad.bmp\nSaving As: {T}/out/a_good.jpg\nNot OK\n"
      "Processing: {T}/in/c_good.bmp\nSaving As: {T}/out/c_good.jpg\nOK\n");
  const std::size_t first = r.out.find("Processing: ");
  ASSERT_NE(first, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(first, expected.size()), expected) << r.out;
}

TEST_F(BulkTest, DryRunListsThePlanAndWritesNothing) {
  makeTree();
  fs::create_directories(dir / "out");
  test::writeFile(dir / "out/a.jpg", "old");
  const auto before = filesBelow(dir.path());
  RunResult r = run({"-q", "-i", "in", "-o", "out/new", "--dry-run"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(filesBelow(dir.path()), before);
  EXPECT_FALSE(fs::exists(dir / "out/new"));
  EXPECT_EQ(r.lines(), expandAll({"{T}/in/a.bmp -> {T}/out/new/a.jpg: write",
                                  "{T}/in/sub dir/b.BMP -> {T}/out/new/sub dir/b.jpg: write",
                                  "{T}/in/sub dir/\xC3\xBC/c.dib -> {T}/out/new/sub dir/\xC3\xBC/c.jpg: write",
                                  "{T}/in/x.rle -> {T}/out/new/x.jpg: write"}));
  RunResult skip = run({"-q", "-i", "in/a.bmp", "in/x.rle", "-o", "out", "--dry-run", "--exists=skip"});
  EXPECT_EQ(skip.lines(), expandAll({"{T}/in/a.bmp -> {T}/out/a.jpg: skip (the output {T}/out/a.jpg exists)",
                                     "{T}/in/x.rle -> {T}/out/x.jpg: write"}));
  EXPECT_EQ(filesBelow(dir.path()), before);
}

// Killed at any moment, a run leaves only whole outputs and no temporary
// file (where the file system has no unnamed files, a save writes under a
// hidden name, which a kill may leave), and a rerun that skips what is there
// completes the set.
TEST_F(BulkTest, KilledRunsLeaveWholeOutputsAndARerunCompletesThem) {
  for (int i = 0; i < 300; ++i)
    writeBitmap(dir / ("in/d" + std::to_string(i % 7) + "/p" + std::to_string(i) + ".bmp"),
                   picture(24 + i % 40, 16 + i % 23, i));
  ASSERT_EQ(run({"-q", "-i", "in", "-o", "reference"}).status, 0);
  const auto reference = filesBelow(dir / "reference");
  ASSERT_EQ(reference.size(), 300u);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(run({"-q", "-i", "in", "-o", "timed", "-j", "4"}).status, 0);
  const auto runTime = std::chrono::steady_clock::now() - start;
  std::mt19937 random(22);
  const bool unnamed = test::writesUnnamedFilesIn(dir.path());
  // The outputs below `out`, and the hidden files only where a kill may leave them.
  auto outputsBelow = [&](const fs::path& out) {
    auto files = filesBelow(out);
    if (!unnamed)
      std::erase_if(files, [](const auto& file) { return test::isTemporaryName(fs::path(file.first).filename()); });
    return files;
  };
  for (int round = 0; round < 10; ++round) {
    const fs::path out = dir / ("killed" + std::to_string(round));
    const int pid = test::startProgram({"-q", "-i", "in", "-o", out.string(), "-j", "4"}, home.path(), {}, dir.path());
    std::this_thread::sleep_for(std::uniform_real_distribution<double>(0, 1)(random) * runTime);
    kill(pid, SIGKILL);
    test::waitForProgram(pid);
    const auto left = outputsBelow(out);
    for (const auto& [name, bytes] : left) {
      ASSERT_TRUE(reference.count(name)) << "left behind: " << name;
      EXPECT_EQ(bytes, reference.at(name)) << name << " in round " << round;
    }
    ASSERT_EQ(run({"-q", "-i", "in", "-o", out.string(), "--exists=skip"}).status, 0);
    EXPECT_EQ(outputsBelow(out), reference) << "round " << round;
  }
}

TEST_F(BulkTest, TheFilesThatCannotBeSavedFailAloneAndWholly) {
  for (int i = 0; i < 6; ++i) writeBitmap(dir / ("in/small" + std::to_string(i) + ".bmp"), picture(16, 16, i));
  for (int i = 0; i < 3; ++i) writeBitmap(dir / ("in/wide" + std::to_string(i) + ".bmp"), picture(600, 400, i));
  fs::create_directory(dir / "out");
  const fs::path err = dir / "err.txt";
  // The limit is on each file's size, so the small outputs fit and the wide
  // ones are cut, as when a disk fills up.
  const int pid =
      test::startProgram({"-i", "in", "-o", "out", "-j", "3"}, home.path(), err, dir.path(), {RLIMIT_FSIZE, 4096});
  EXPECT_EQ(test::waitForProgram(pid), 1);
  const auto files = filesBelow(dir / "out");
  std::set<std::string> expected;
  for (int i = 0; i < 6; ++i) expected.insert("small" + std::to_string(i) + ".jpg");
  EXPECT_EQ(namesOf(files), expected);
  const std::vector<std::string> reasons = splitLines(test::readFile(err));
  EXPECT_EQ(reasons.size(), 3u);
  // The process ignores SIGXFSZ itself, so the write fails with EFBIG.
  for (const std::string& line : reasons) {
    EXPECT_NE(line.find("/in/wide"), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with(": File too large")) << line;
  }
}

TEST_F(BulkTest, AFileRemovedAfterTheListingFailsAlone) {
  for (int i = 0; i < 200; ++i) writeBitmap(dir / ("in/p" + std::to_string(1000 + i) + ".bmp"), picture(40, 30, i));
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeEnds[1], 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(pipeEnds[0]);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    execl(test::programPath().c_str(), "tarvex", "-i", "in", "-o", "out", "-j", "1", nullptr);
    _exit(127);
  }
  close(pipeEnds[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; out.find("Converting...") == std::string::npos && (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<std::size_t>(n));
  // The list is in full-path order: the last file is the last to start.
  fs::remove(dir / "in/p1199.bmp");
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  close(pipeEnds[0]);
  EXPECT_EQ(test::waitForProgram(pid), 1);
  EXPECT_NE(out.find("Files converted: 199 of 200"), std::string::npos) << out;
  EXPECT_EQ(filesBelow(dir / "out").size(), 199u);
}

// True while `signal` sent to `pid` waits to be taken: a second one sent
// then would merge with it.
bool signalPending(int pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("ShdPnd:")) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
  return false;
}

// True while `pid` runs; an ended one is left to be waited for.
bool stillRunning(int pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// The first SIGTERM lets the running files finish and ends with 130; a
// second one ends the run at once, killed by it. Either way, what was
// written is whole and no temporary file is left.
TEST_F(BulkTest, StopSignalsLeaveOnlyWholeOutputs) {
  // Files that take a while, so that the second signal comes while the
  // running ones finish.
  for (int i = 0; i < 10; ++i) writeBitmap(dir / ("in/p" + std::to_string(i) + ".bmp"), picture(1600, 1200, i));
  ASSERT_EQ(run({"-q", "-i", "in", "-o", "reference"}).status, 0);
  const auto reference = filesBelow(dir / "reference");
  int runs = 0;
  // Stops a run with one signal, or two when it still runs after the first;
  // true when it got two.
  auto stoppedRun = [&](int signals) {
    const fs::path out = dir / ("out" + std::to_string(++runs));
    const fs::path err = dir / ("err" + std::to_string(runs));
    const int pid = test::startProgram({"-q", "-i", "in", "-o", out.string(), "-j", "2"}, home.path(), err, dir.path());
    // The signals come once the conversion goes, so the handlers are in place.
    while (filesBelow(out).empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    kill(pid, SIGTERM);
    while (signalPending(pid, SIGTERM)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool second = signals == 2 && stillRunning(pid);
    if (second) kill(pid, SIGTERM);
    EXPECT_EQ(test::waitForProgram(pid), second ? 128 + SIGTERM : 130) << signals << " signals";
    // A run the first signal ended says how to convert the rest.
    if (!second) {
      EXPECT_NE(test::readFile(err).find("the same command with --exists=skip (or --exists=update) converts only what "
                                         "is missing"),
                std::string::npos)
          << test::readFile(err);
    }
    const auto left = filesBelow(out);
    EXPECT_LT(left.size(), reference.size());
    for (const auto& [name, bytes] : left) {
      const auto expected = reference.find(name);
      EXPECT_NE(expected, reference.end()) << "left behind: " << name;
      if (expected != reference.end()) {
        EXPECT_EQ(bytes, expected->second) << name;
      }
    }
    return second;
  };
  stoppedRun(1);
  // On a busy machine the running files may all finish before the second
  // signal goes out; that run then shows the first signal's rule only.
  bool second = false;
  for (int attempt = 0; attempt < 5 && !second; ++attempt) second = stoppedRun(2);
  EXPECT_TRUE(second) << "every run ended before its second signal";
}

TEST_F(BulkTest, TheProgressLineIsDrawnOnlyOnATerminalOrWhenAsked) {
  writeBitmap(dir / "in/a.bmp", picture(32, 16, 1));
  test::writeFile(dir / "in/bad.bmp", "BM damaged");
  const std::string reason = expand("tarvex: {T}/in/bad.bmp: not a bitmap\n");
  EXPECT_EQ(run({"-i", "in", "-o", "auto"}).err, reason);
  EXPECT_EQ(run({"-i", "in", "-o", "never", "--progress=never"}).err, reason);
  const std::string drawn = run({"-i", "in", "-o", "always", "--progress=always"}).err;
  const std::string erase = "\r\x1b[K";
  EXPECT_NE(drawn.find("2/2 files, 1 failed"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find(reason), std::string::npos) << drawn;
  EXPECT_TRUE(drawn.ends_with(erase)) << drawn;
}

}  // namespace
}  // namespace tarvex
