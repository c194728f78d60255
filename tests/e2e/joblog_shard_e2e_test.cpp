// A run split into shards, each with its own joblog, as a job array runs it:
// together the shards write exactly what one run writes, byte for byte, and
// no output twice; the joblogs say what became of every input.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "support/bmp_fixture.h"
#include "support/program.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using test::RunResult;
using test::TempDir;

test::BmpSpec picture(int width, int height, int seed) {
  test::BmpSpec spec;
  spec.width = width;
  spec.height = height;
  spec.pixel = [seed](int x, int y) {
    return 0xFF000000u | static_cast<unsigned>((x * 3 + seed * 17) % 256) << 16 |
           static_cast<unsigned>((y * 11 + seed) % 256) << 8 | static_cast<unsigned>((x * y + seed) % 256);
  };
  return spec;
}

// Path below `root` -> bytes, for every regular file.
std::map<std::string, std::string> treeBytes(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = test::readFile(entry.path());
  return files;
}

// The fields of each line of a joblog, header included.
std::vector<std::vector<std::string>> joblogRows(const fs::path& path) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(test::readFile(path));
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

const std::vector<std::string> kHeader = {"Seq", "Starttime", "JobRuntime", "Status",
                                          "Input", "Output", "Bytes", "Reason"};
constexpr int kInputs = 16;  // bitmaps of the tree, the damaged one included

class ShardRunTest : public ::testing::Test {
 protected:
  // Two a.bmp that clash without sub-folders, files in three folders and
  // one damaged bitmap.
  void makeTree() {
    for (int i = 0; i < kInputs - 3; ++i)
      writeBitmap("in/f" + std::to_string(i % 3) + "/p" + std::to_string(i) + ".bmp", picture(9 + i, 7 + i % 4, i));
    writeBitmap("in/a.bmp", picture(12, 12, 40));
    writeBitmap("in/deep/er/a.bmp", picture(10, 14, 41));
    test::writeFile(dir / "in/f1/damaged.bmp", "BM this is no bitmap");
  }

  void writeBitmap(const std::string& name, const test::BmpSpec& spec) {
    fs::create_directories((dir / name).parent_path());
    test::writeBmp(dir / name, spec);
  }

  RunResult run(std::vector<std::string> args) { return test::runProgram(args, home, dir.path().string()); }

  TempDir home;
  TempDir dir;
};

struct ShardCase {
  const char* name;
  std::vector<std::string> args;  // what every run of the case adds
};

class ShardTableTest : public ShardRunTest, public ::testing::WithParamInterface<ShardCase> {};

TEST_P(ShardTableTest, ShardsTogetherWriteWhatOneRunWrites) {
  makeTree();
  auto withCase = [&](std::vector<std::string> args) {
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    return args;
  };
  ASSERT_EQ(run(withCase({"-q", "-i", "in", "-o", "single"})).status, 1);
  const std::map<std::string, std::string> single = treeBytes(dir / "single");
  ASSERT_EQ(single.size(), static_cast<std::size_t>(kInputs - 1));
  for (int n : {1, 2, 3, 7}) {
    SCOPED_TRACE("N = " + std::to_string(n));
    const std::string out = "shards" + std::to_string(n);
    std::map<std::string, int> writers;  // output -> shards whose joblog says converted
    std::map<std::string, int> failed;   // input -> shards whose joblog says failed
    std::set<std::string> inputs;
    for (int k = 1; k <= n; ++k) {
      const std::string shard = std::to_string(k) + "/" + std::to_string(n);
      const fs::path joblog = dir / (out + "-" + std::to_string(k) + ".log");
      RunResult r = run(withCase({"-q", "-i", "in", "-o", out, "--shard=" + shard, "--joblog=" + joblog.string()}));
      const auto rows = joblogRows(joblog);
      ASSERT_FALSE(rows.empty());
      EXPECT_EQ(rows.front(), kHeader);
      bool sawFailure = false;
      for (std::size_t i = 1; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), kHeader.size());
        EXPECT_TRUE(inputs.insert(rows[i][4]).second) << rows[i][4] << " in two shards";
        if (rows[i][3] == "converted") writers[fs::relative(rows[i][5], dir / out).string()] += 1;
        if (rows[i][3] == "failed") failed[rows[i][4]] += 1, sawFailure = true;
      }
      EXPECT_EQ(r.status, sawFailure ? 1 : 0) << shard << r.err;
    }
    EXPECT_EQ(treeBytes(dir / out), single);
    EXPECT_EQ(inputs.size(), static_cast<std::size_t>(kInputs));
    for (const auto& [output, bytes] : single) EXPECT_EQ(writers[output], 1) << output;
    EXPECT_EQ(failed, (std::map<std::string, int>{{(dir / "in/f1/damaged.bmp").string(), 1}}));
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Trees, ShardTableTest, ::testing::Values(
  ShardCase{"Subfolders", {}},
  ShardCase{"ClashWithoutSubfolders", {"--no-subfolders"}},
  ShardCase{"CounterMask", {"--filename-mask=%n%_%filename%", "--no-subfolders"}},
  ShardCase{"CounterInFolders", {"--filename-mask=%filename%-%n%"}}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A shard whose run was cut short converts the rest when run again with
// --exists=skip; its joblog grows by the new lines under one header.
TEST_F(ShardRunTest, ARerunWithSkipResumesTheShard) {
  makeTree();
  const std::vector<std::string> args = {"-q", "-i", "in", "-o", "out", "--shard=2/3", "--exists=skip",
                                         "--joblog=log"};
  run(args);
  std::map<std::string, std::string> whole = treeBytes(dir / "out");
  ASSERT_GE(whole.size(), 2u);
  const std::string lost = whole.begin()->first;  // as if the first run never got to it
  fs::remove(dir / "out" / lost);
  run(args);
  EXPECT_EQ(treeBytes(dir / "out"), whole);
  const auto rows = joblogRows(dir / "log");
  int headers = 0, converted = 0, skipped = 0;
  for (const auto& row : rows) {
    headers += row == kHeader;
    if (row.size() > 3) converted += row[3] == "converted", skipped += row[3] == "skipped";
  }
  EXPECT_EQ(headers, 1);
  EXPECT_EQ(converted, static_cast<int>(whole.size()) + 1);
  EXPECT_EQ(skipped, static_cast<int>(whole.size()) - 1);
}

// Each field of a line: the place in the list, the outcome, the size of the
// file written, the reason; a tab in a name is written as \t.
TEST_F(ShardRunTest, JoblogLinesTellEachFile) {
  writeBitmap("in/a\tb.bmp", picture(8, 8, 1));
  test::writeFile(dir / "in/c.bmp", "BM damaged");
  writeBitmap("in/d.bmp", picture(8, 8, 2));
  ASSERT_EQ(run({"-q", "-i", "in", "-o", "out", "--joblog=log", "-j", "1"}).status, 1);
  // One file at a time, so the lines come in the list's order.
  run({"-q", "-i", "in/d.bmp", "in/a\tb.bmp", "-o", "out", "--exists=skip", "--joblog=log", "-j", "1"});
  const auto rows = joblogRows(dir / "log");
  ASSERT_EQ(rows.size(), 6u);
  const std::string in = (dir / "in").string(), out = (dir / "out").string();
  const std::string size = std::to_string(fs::file_size(dir / "out/d.jpg"));
  const std::string tabbedSize = std::to_string(fs::file_size(dir / "out/a\tb.jpg"));
  const std::vector<std::vector<std::string>> expected = {
      {"1", "converted", in + "/a\\tb.bmp", out + "/a\\tb.jpg", tabbedSize, "-"},
      {"2", "failed", in + "/c.bmp", "-", "-", "not a bitmap"},
      {"3", "converted", in + "/d.bmp", out + "/d.jpg", size, "-"},
      {"1", "skipped", in + "/a\\tb.bmp", out + "/a\\tb.jpg", "-", "the output " + out + "/a\\tb.jpg exists"},
      {"2", "skipped", in + "/d.bmp", out + "/d.jpg", "-", "the output " + out + "/d.jpg exists"}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& row = rows[i + 1];
    ASSERT_EQ(row.size(), kHeader.size());
    EXPECT_EQ((std::vector<std::string>{row[0], row[3], row[4], row[5], row[6], row[7]}), expected[i]);
    EXPECT_GT(std::stod(row[1]), 1.7e9);
  }
}

struct RefusedCase {
  const char* name;
  std::vector<std::string> args;
  std::string error;
};

class RefusedTest : public ShardRunTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTest, SaysWhyAndWritesNothing) {
  writeBitmap("in/a.bmp", picture(8, 8, 1));
  std::vector<std::string> args = {"-q", "-i", "in", "-o", "out"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  RunResult r = run(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.lines(), std::vector<std::string>{"Error: " + GetParam().error});
  EXPECT_FALSE(fs::exists(dir / "out/a.jpg"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Values, RefusedTest, ::testing::Values(
  RefusedCase{"ShardZero",        {"--shard=0/3"},  "Invalid shard value"},
  RefusedCase{"ShardPastCount",   {"--shard=4/3"},  "Invalid shard value"},
  RefusedCase{"ShardNotANumber",  {"--shard=1/x"},  "Invalid shard value"},
  RefusedCase{"ShardLateNames",   {"--shard=1/2", "--filename-mask=%filename%_%width%"}, "Invalid shard value"},
  RefusedCase{"JoblogInNoFolder", {"--joblog=no/such/folder/log"}, "Invalid joblog file"}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace tarvex
