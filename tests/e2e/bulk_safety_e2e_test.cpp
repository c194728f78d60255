// Runs of many files that must lose nothing and write nowhere else: two runs
// sharing one output folder, links inside the output folder, outputs named
// like inputs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <regex>
#include <set>

#include "support/bmp_fixture.h"
#include "support/program.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using test::RunResult;
using test::TempDir;

// A bitmap whose pixels depend on `seed`, so that outputs differ; large enough that the encoding between a run's choice of a name and its
// save gives the other run time to take that name.
test::BmpSpec picture(int seed) {
  test::BmpSpec spec;
  spec.width = 320;
  spec.height = 240;
  spec.pixel = [seed](int x, int y) {
    return 0xFF000000u | static_cast<unsigned>((x * 7 + seed * 31) % 256) << 16 |
           static_cast<unsigned>((y * 5 + seed) % 256) << 8 | static_cast<unsigned>((x + y + seed * 3) % 256);
  };
  return spec;
}

void writeBitmap(const fs::path& path, int seed) {
  fs::create_directories(path.parent_path());
  test::writeBmp(path, picture(seed));
}

// What the runs claimed, summed from their summaries and reasons.
struct Claims {
  int converted = 0;
  int skipped = 0;
  int failed = 0;
};

int countAfter(const std::string& text, const std::string& label) {
  std::smatch match;
  return std::regex_search(text, match, std::regex(label + "([0-9]+)")) ? std::stoi(match[1]) : 0;
}

Claims claimsOf(const std::vector<RunResult>& runs) {
  Claims claims;
  for (const RunResult& r : runs) {
    claims.converted += countAfter(r.out, "Files converted: ");
    claims.skipped += countAfter(r.out, "Files skipped: ");
    for (const std::string& line : test::RunResult{0, r.err, ""}.lines()) claims.failed += line.starts_with("tarvex: ");
  }
  return claims;
}

// Every file in `folder` (not below it): whole JPEG files, and nothing else.
int wholeJpegsIn(const fs::path& folder) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string bytes = test::readFile(entry.path());
    const bool whole = bytes.size() > 4 && bytes.starts_with("\xFF\xD8") && bytes.ends_with("\xFF\xD9");
    EXPECT_TRUE(whole) << entry.path();
    count += whole;
  }
  return count;
}

class SafetyTest : public ::testing::Test {
 protected:
  // The runs at once, each with its own arguments, in the test folder.
  std::vector<RunResult> runTogether(const std::vector<std::vector<std::string>>& argsOfRuns) {
    std::vector<std::future<RunResult>> started;
    for (const auto& args : argsOfRuns)
      started.push_back(std::async(std::launch::async, [this, args] {
        return test::runProgram(args, home, dir.path().string());
      }));
    std::vector<RunResult> results;
    for (auto& run : started) results.push_back(run.get());
    return results;
  }

  TempDir home;
  TempDir dir;
};

struct SharedFolderCase {
  const char* policy;
  int files;      // in the folder afterwards, of the 2 x kPictures inputs
  Claims claims;  // summed over both runs
};

constexpr int kPictures = 40;

class SharedFolderTest : public SafetyTest, public ::testing::WithParamInterface<SharedFolderCase> {};

// Two runs of different pictures with the same names into one folder: what
// they claim is what is there, whichever run reached a name first.
TEST_P(SharedFolderTest, TwoRunsClaimWhatIsOnTheDisk) {
  const SharedFolderCase& c = GetParam();
  for (int i = 0; i < kPictures; ++i) {
    writeBitmap(dir / ("one/p" + std::to_string(i) + ".bmp"), i);
    writeBitmap(dir / ("two/p" + std::to_string(i) + ".bmp"), 1000 + i);
  }
  const std::string exists = std::string("--exists=") + c.policy;
  const auto runs = runTogether({{"-i", "one", "-o", "out", "-j", "4", exists},
                                 {"-i", "two", "-o", "out", "-j", "4", exists}});
  EXPECT_EQ(wholeJpegsIn(dir / "out"), c.files);
  const Claims claims = claimsOf(runs);
  EXPECT_EQ(claims.converted, c.claims.converted);
  EXPECT_EQ(claims.skipped, c.claims.skipped);
  EXPECT_EQ(claims.failed, c.claims.failed);
}

INSTANTIATE_TEST_SUITE_P(
    Policies, SharedFolderTest,
    ::testing::Values(SharedFolderCase{"rename", 2 * kPictures, {2 * kPictures, 0, 0}},
                      SharedFolderCase{"skip", kPictures, {kPictures, kPictures, 0}},
                      SharedFolderCase{"fail", kPictures, {kPictures, 0, kPictures}},
                      SharedFolderCase{"overwrite", kPictures, {2 * kPictures, 0, 0}}),
    [](const auto& info) { return std::string(info.param.policy); });

// The way the manual shares one folder between machines: a sorted list cut
// in three, one run a share; put flat, equal names of different folders are
// renamed.
TEST_F(SafetyTest, SharesOfOneListKeepEveryOutput) {
  std::string list;
  for (const char* folder : {"a", "b", "c"})
    for (int i = 0; i < 20; ++i) {
      const std::string name = std::string(folder) + "/p" + std::to_string(i) + ".bmp";
      writeBitmap(dir / name, static_cast<int>(list.size()));
      list += name + "\n";
    }
  // split -n r/3: every third line to each share.
  std::vector<std::string> shares(3);
  std::size_t line = 0;
  for (std::size_t start = 0, end; (end = list.find('\n', start)) != std::string::npos; start = end + 1)
    shares[line++ % 3] += list.substr(start, end - start + 1);
  std::vector<std::vector<std::string>> runs;
  for (int i = 0; i < 3; ++i) {
    test::writeFile(dir / ("share." + std::to_string(i)), shares[static_cast<std::size_t>(i)]);
    runs.push_back(
        {"-q", "--files-from=share." + std::to_string(i), "-o", "converted", "--no-subfolders", "--exists=rename"});
  }
  const auto results = runTogether(runs);
  for (const RunResult& r : results) EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(wholeJpegsIn(dir / "converted"), 60);
}

// A link inside the output folder to a folder outside: no output and no
// folder ever appears outside, however deep below the link it would go.
TEST_F(SafetyTest, ALinkInTheOutputFolderLeadsNothingOut) {
  for (const char* link : {"sub", "x/sub"}) {
    SCOPED_TRACE(link);
    TempDir outside;
    fs::remove_all(dir / "in");
    fs::remove_all(dir / "out");
    const fs::path at = dir / "out" / link;
    fs::create_directories(at.parent_path());
    fs::create_directory_symlink(outside.path(), at);
    writeBitmap(dir / "in/top.bmp", 1);
    writeBitmap(dir / "in" / link / "b.bmp", 2);
    writeBitmap(dir / "in" / link / "deep/a.bmp", 3);
    writeBitmap(dir / "in" / link / "deep/er/c.bmp", 4);
    const RunResult r = test::runProgram({"-i", "in", "-o", "out"}, home, dir.path().string());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(fs::is_empty(outside.path()));
    EXPECT_TRUE(fs::exists(dir / "out/top.jpg"));
    EXPECT_EQ(r.err.find(" cannot be created"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("deep/er/ leads outside the output folder"), std::string::npos) << r.err;
  }
}

// An output named like another input of the run fails with both names; the
// input is left as it was and the other files convert.
TEST_F(SafetyTest, NoOutputReplacesAnInput) {
  writeBitmap(dir / "in/a.bmp", 1);
  writeBitmap(dir / "in/a-x.bmp", 2);
  const std::string before = test::readFile(dir / "in/a-x.bmp");
  const RunResult r =
      test::runProgram({"-j", "1", "-i", "in", "--filename-mask=%filename%-x.bmp"}, home, dir.path().string());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(test::readFile(dir / "in/a-x.bmp"), before);
  const std::string in = fs::canonical(dir / "in").string();
  EXPECT_NE(r.err.find("in/a.bmp: the output " + in + "/a-x.bmp would replace the input " + in + "/a-x.bmp"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::exists(dir / "in/a-x-x.bmp"));
  // The plan of a dry run says so before anything is written.
  const RunResult plan = test::runProgram({"-q", "--dry-run", "-i", "in", "--filename-mask=%filename%-x.bmp"}, home,
                                          dir.path().string());
  EXPECT_EQ(plan.status, 1);
  EXPECT_NE(plan.out.find("a-x.bmp: fail (the output " + in + "/a-x.bmp would replace the input"), std::string::npos)
      << plan.out;
}

// A rerun that skips every file clears the temporary files a killed run
// left, once they are old enough that no save can still be writing them.
TEST_F(SafetyTest, ASkippingRunClearsStaleTemporaryFiles) {
  writeBitmap(dir / "in/a.bmp", 1);
  fs::create_directories(dir / "out");
  test::writeFile(dir / "out/a.jpg", "kept");
  test::writeFile(dir / "out/.tarvex-0badc0de.tmp", "left by a killed run");
  test::writeFile(dir / "out/.tarvex-00000001.tmp", "being written");
  fs::last_write_time(dir / "out/.tarvex-0badc0de.tmp", fs::file_time_type::clock::now() - std::chrono::hours(1));
  const RunResult r = test::runProgram({"-i", "in", "-o", "out", "--exists=skip"}, home, dir.path().string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(dir / "out/.tarvex-0badc0de.tmp"));
  EXPECT_TRUE(fs::exists(dir / "out/.tarvex-00000001.tmp"));
  EXPECT_EQ(test::readFile(dir / "out/a.jpg"), "kept");
}

}  // namespace
}  // namespace tarvex
