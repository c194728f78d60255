// The second look at runs of many files, as a user meets them after the
// first conversion: bringing a converted tree up to date, lists and several
// folders that keep their folders, summaries that count every failure, dry
// runs that read the files, and clash warnings that name the file written.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>

#include "support/bmp_fixture.h"
#include "support/jpeg_info.h"
#include "support/program.h"
#include "support/tree_files.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using test::RunResult;
using test::TempDir;

const std::vector<std::string> kBanner = {"Velmora BMP to JPG 2.7", "(c) 2009-2026 Velmora",
                                          "https://www.velmora.example/", " "};

std::vector<std::string> splitLines(const std::string& text) {
  RunResult r;
  r.out = text;
  return r.lines();
}

// What a list run prints after the banner: its files convert as the walk
// finds them, and the import is complete once it ends.
std::vector<std::string> countLines(int added, int converted, int total, int skipped, int failed) {
  std::vector<std::string> lines = {"Preparing...", "Importing...", "Converting...",
                                    "Import complete, new files added: " + std::to_string(added),
                                    "Conversion complete",
                                    "Files converted: " + std::to_string(converted) + " of " + std::to_string(total)};
  if (skipped) lines.push_back("Files skipped: " + std::to_string(skipped));
  if (failed) lines.push_back("Files failed: " + std::to_string(failed));
  return lines;
}

class ManyFilesTest : public ::testing::Test {
 protected:
  // photos/2023/a.bmp, photos/2023/scans/b.bmp, photos/2024/c.bmp, and a
  // folder work/ to run from.
  void makeTree() {
    test::writeBitmap(dir / "photos/2023/a.bmp", test::picture(12, 8, 1));
    test::writeBitmap(dir / "photos/2023/scans/b.bmp", test::picture(10, 6, 2));
    test::writeBitmap(dir / "photos/2024/c.bmp", test::picture(8, 8, 3));
    fs::create_directories(dir / "work");
  }

  // {T} stands for the test folder, {t} for it without its leading "/".
  std::string expand(std::string text) const {
    const std::string root = dir.path().string();
    for (const auto& [token, value] : {std::pair{"{T}", root}, std::pair{"{t}", root.substr(1)}})
      for (std::size_t at; (at = text.find(token)) != std::string::npos;) text.replace(at, 3, value);
    return text;
  }
  std::vector<std::string> expandAll(const std::vector<std::string>& lines) const {
    std::vector<std::string> out;
    for (const std::string& line : lines) out.push_back(expand(line));
    return out;
  }

  RunResult run(std::vector<std::string> args, const std::string& cwd = "") {
    for (std::string& arg : args) arg = expand(arg);
    return test::runProgram(args, home, (dir / cwd).string());
  }

  // The JPEGs below out/, by name relative to it, and whether each is a
  // real one (a file the test put there reads "old").
  std::map<std::string, bool> outputs() const {
    std::map<std::string, bool> found;
    for (const auto& [name, bytes] : test::filesBelow(dir / "out")) found[name] = test::readJpegInfo(bytes).valid;
    return found;
  }

  TempDir home;
  TempDir dir;
};

struct TreeCase {
  const char* name;
  std::string list;                   // list.txt, when the run reads one
  std::vector<std::string> args;
  const char* cwd;                    // below the test folder
  std::map<std::string, bool> outputs;  // below out/: written by this run (true) or left as they were
  std::vector<std::string> out;       // after the banner
};

class ManyFilesTreeTest : public ManyFilesTest, public ::testing::WithParamInterface<TreeCase> {};

TEST_P(ManyFilesTreeTest, EachOutputLandsInItsPlace) {
  const TreeCase& c = GetParam();
  makeTree();
  if (!c.list.empty()) test::writeFile(dir / "list.txt", expand(c.list));
  std::map<std::string, bool> expected;
  for (const auto& [name, fresh] : c.outputs) expected[expand(name)] = fresh;
  RunResult r = run(c.args, c.cwd);
  EXPECT_EQ(outputs(), expected) << r.err;
  std::vector<std::string> out = kBanner;
  for (const std::string& line : c.out) out.push_back(line);
  EXPECT_EQ(r.lines(), out);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Trees, ManyFilesTreeTest, ::testing::Values(
  TreeCase{"OneFolder", "", {"-i", "photos", "-o", "out"}, "",
           {{"2023/a.jpg", true}, {"2023/scans/b.jpg", true}, {"2024/c.jpg", true}}, countLines(3, 3, 3, 0, 0)},
  TreeCase{"SeveralFolders", "", {"-i", "photos/2023", "photos/2024", "-o", "out"}, "",
           {{"2023/a.jpg", true}, {"2023/scans/b.jpg", true}, {"2024/c.jpg", true}}, countLines(3, 3, 3, 0, 0)},
  TreeCase{"SeveralFoldersNoSubfolders", "", {"-i", "photos/2023", "photos/2024/", "-o", "out", "--no-subfolders"}, "",
           {{"a.jpg", true}, {"b.jpg", true}, {"c.jpg", true}}, countLines(3, 3, 3, 0, 0)},
  TreeCase{"FolderAndFile", "", {"-i", "photos/2023", "photos/2024/c.bmp", "-o", "out"}, "",
           {{"a.jpg", true}, {"scans/b.jpg", true}, {"c.jpg", true}}, countLines(3, 3, 3, 0, 0)},
  // Relative paths as written; an absolute one inside the current folder as
  // if relative; a folder of the list keeps its path too.
  TreeCase{"ListFromTheCurrentFolder", "photos/2023/a.bmp\n{T}/photos/2024/c.bmp\nphotos/2023/scans\n",
           {"--files-from=list.txt", "-o", "out"}, "",
           {{"photos/2023/a.jpg", true}, {"photos/2023/scans/b.jpg", true}, {"photos/2024/c.jpg", true}},
           countLines(3, 3, 3, 0, 0)},
  // Paths outside the current folder keep their whole folder.
  TreeCase{"ListOutsideTheCurrentFolder", "../photos/2023/a.bmp\n{T}/photos/2024/c.bmp\n",
           {"--files-from={T}/list.txt", "-o", "{T}/out"}, "work",
           {{"{t}/photos/2023/a.jpg", true}, {"{t}/photos/2024/c.jpg", true}}, countLines(2, 2, 2, 0, 0)},
  TreeCase{"ListNoSubfolders", "photos/2023/scans/b.bmp\n{T}/photos/2024/c.bmp\n",
           {"--files-from=list.txt", "-o", "out", "--no-subfolders"}, "",
           {{"b.jpg", true}, {"c.jpg", true}}, countLines(2, 2, 2, 0, 0)}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// After the first conversion, one bitmap changes and one is added: the
// update converts those two, each into its mirrored place, and leaves the
// others; a second update converts nothing.
TEST_F(ManyFilesTest, UpdateConvertsOnlyWhatChanged) {
  makeTree();
  ASSERT_EQ(run({"-q", "-i", "photos", "-o", "out"}).status, 0);
  // Times set apart by hours, so no clock's grain can blur them: the
  // bitmaps are older than the outputs, which read "old" to show which ones
  // the update leaves alone; then one bitmap changes and one is added.
  const auto now = fs::file_time_type::clock::now();
  for (const auto& [name, real] : outputs()) {
    test::writeFile(dir / "out" / name, "old");
    fs::last_write_time(dir / "out" / name, now - std::chrono::hours(1));
    fs::last_write_time(dir / "photos" / fs::path(name).replace_extension(".bmp"), now - std::chrono::hours(2));
  }
  const fs::path changed = dir / "photos/2023/scans/b.bmp";
  test::writeBitmap(changed, test::picture(14, 6, 7));
  fs::last_write_time(changed, now - std::chrono::minutes(30));
  test::writeBitmap(dir / "photos/2024/new/d.bmp", test::picture(6, 6, 8));
  fs::last_write_time(dir / "photos/2024/new/d.bmp", now - std::chrono::hours(2));
  RunResult r = run({"-i", "photos", "-o", "out", "--exists=update"});
  EXPECT_EQ(outputs(), (std::map<std::string, bool>{
                           {"2023/a.jpg", false}, {"2023/scans/b.jpg", true}, {"2024/c.jpg", false}, {"2024/new/d.jpg", true}}));
  std::vector<std::string> out = kBanner;
  for (const std::string& line : countLines(4, 2, 4, 2, 0)) out.push_back(line);
  EXPECT_EQ(r.lines(), out);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test::readJpegInfo(test::readFile(dir / "out/2023/scans/b.jpg")).width, 14);
  RunResult again = run({"-q", "-i", "photos", "-o", "out", "--exists=update", "--dry-run"});
  EXPECT_EQ(again.lines(), expandAll({"{T}/photos/2023/a.bmp -> {T}/out/2023/a.jpg: skip (the output {T}/out/2023/a.jpg "
                                      "is not older than its bitmap)",
                                      "{T}/photos/2023/scans/b.bmp -> {T}/out/2023/scans/b.jpg: skip (the output "
                                      "{T}/out/2023/scans/b.jpg is not older than its bitmap)",
                                      "{T}/photos/2024/c.bmp -> {T}/out/2024/c.jpg: skip (the output {T}/out/2024/c.jpg "
                                      "is not older than its bitmap)",
                                      "{T}/photos/2024/new/d.bmp -> {T}/out/2024/new/d.jpg: skip (the output "
                                      "{T}/out/2024/new/d.jpg is not older than its bitmap)"}));
}

struct SummaryCase {
  const char* name;
  std::vector<std::string> before;  // a run made first, when not empty
  std::vector<std::string> args;
  std::vector<std::string> out;     // after the banner, which -q leaves out
  std::vector<std::string> err;
  int status;
  // The workers name the files they fail in the order they come to them.
  bool errInAnyOrder = false;
};

class ManyFilesSummaryTest : public ManyFilesTest, public ::testing::WithParamInterface<SummaryCase> {};

// A tree with a damaged bitmap, and a list whose lines name a missing file,
// an empty bitmap and a file that is no bitmap's name.
TEST_P(ManyFilesSummaryTest, TheCountsSayWhatFailed) {
  const SummaryCase& c = GetParam();
  makeTree();
  test::writeFile(dir / "photos/2024/bad.bmp", "BM damaged");
  test::writeFile(dir / "empty.bmp", "");
  test::writeFile(dir / "notes.txt", "text");
  test::writeFile(dir / "list.txt", "photos/2023/a.bmp\nmissing.bmp\nempty.bmp\nnotes.txt\nphotos/2024/c.bmp\n");
  if (!c.before.empty()) {
    ASSERT_EQ(run(c.before).status, 0);
  }
  RunResult r = run(c.args);
  std::vector<std::string> out;
  if (!c.out.empty()) out = kBanner;
  for (const std::string& line : c.out) out.push_back(line);
  EXPECT_EQ(r.lines(), out);
  std::vector<std::string> err = splitLines(r.err), expected = expandAll(c.err);
  if (c.errInAnyOrder) {
    std::sort(err.begin(), err.end());
    std::sort(expected.begin(), expected.end());
  }
  EXPECT_EQ(err, expected);
  EXPECT_EQ(r.status, c.status);
}

const std::vector<std::string> kListReasons = {"tarvex: input {T}/missing.bmp does not exist",
                                               "tarvex: input {T}/empty.bmp is empty",
                                               "tarvex: input {T}/notes.txt is not named as a bitmap (.bmp, .dib, .rle)"};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Runs, ManyFilesSummaryTest, ::testing::Values(
  SummaryCase{"UnreadableListLines", {}, {"--files-from=list.txt", "-o", "out"},
              countLines(2, 2, 5, 0, 3), kListReasons, 1},
  SummaryCase{"DamagedFileInATree", {}, {"-i", "photos", "-o", "out", "-j", "1"},
              countLines(4, 3, 4, 0, 1), {"tarvex: {T}/photos/2024/bad.bmp: not a bitmap"}, 1},
  // Quiet, a failed run still says how many failed and where to look.
  SummaryCase{"Quiet", {}, {"-q", "-i", "photos", "-o", "out"}, {},
              {"tarvex: 1 of 4 files failed (the first, {T}/photos/2024/bad.bmp: not a bitmap); without -q each "
               "failed file is named on standard error with its reason"}, 1},
  // Refusals are failed files, and the run ends with its counts.
  SummaryCase{"ExistsFailOnARerun", {"-q", "-i", "photos/2023", "-o", "out"},
              {"-i", "photos/2023", "-o", "out", "--exists=fail"}, countLines(2, 0, 2, 0, 2),
              {"tarvex: {T}/photos/2023/a.bmp: the output {T}/out/a.jpg exists already",
               "tarvex: {T}/photos/2023/scans/b.bmp: the output {T}/out/scans/b.jpg exists already"}, 1, true},
  SummaryCase{"SkipOnARerun", {"-q", "-i", "photos/2023", "-o", "out"},
              {"-i", "photos/2023", "-o", "out", "--exists=skip"}, countLines(2, 0, 2, 2, 0), {}, 0},
  // A mask that leaves the output folder is one error, before any file.
  SummaryCase{"MaskWithParentStep", {}, {"-i", "photos", "-o", "out", "--filename-mask=../%filename%.%ext%"},
              {"Preparing...", "Error: Invalid filename mask"},
              {"tarvex: --filename-mask=../%filename%.%ext% holds a \"..\" segment: every output is written inside "
               "the output folder"}, 1},
  SummaryCase{"OutputIsAFile", {}, {"-i", "photos", "-o", "notes.txt"}, {"Preparing...", "Error: Invalid output folder"},
              {"tarvex: output folder {T}/notes.txt/ is a file"}, 1}),
  [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Every input has one JSON line, in the run's fields, and the summary counts
// them all.
TEST_F(ManyFilesTest, JsonHasOneLinePerInput) {
  makeTree();
  test::writeFile(dir / "photos/2024/bad.bmp", "BM damaged");
  test::writeFile(dir / "list.txt", "photos/2023/a.bmp\nmissing.bmp\n");
  for (const char* dry : {"--dry-run", ""}) {
    std::vector<std::string> args = {"--json", "-i", "photos/2024", "--files-from=list.txt", "-o", "out"};
    if (*dry) args.push_back(dry);
    RunResult r = run(args);
    EXPECT_EQ(r.status, 1) << dry;
    std::map<std::string, std::map<std::string, std::string>> byInput;
    const std::vector<std::string> lines = r.lines();
    ASSERT_EQ(lines.size(), 5u) << r.out;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      auto record = test::parseFlatJson(lines[i]);
      EXPECT_TRUE(byInput.emplace(record.at("input"), record).second) << lines[i];
    }
    EXPECT_EQ(byInput.at(expand("{T}/missing.bmp")).at("reason"), "does not exist");
    EXPECT_EQ(byInput.at(expand("{T}/missing.bmp")).at("output"), "null");
    EXPECT_EQ(byInput.at(expand("{T}/photos/2024/bad.bmp")).at("status"), "failed");
    EXPECT_EQ(byInput.at(expand("{T}/photos/2024/bad.bmp")).at("reason"), "not a bitmap");
    const auto& good = byInput.at(expand("{T}/photos/2023/a.bmp"));
    EXPECT_EQ(good.at("status"), "converted");
    EXPECT_EQ(good.at("output"), expand("{T}/out/photos/2023/a.jpg"));
    EXPECT_EQ(good.at("width"), "12");
    EXPECT_EQ(good.at("warnings"), "");
    EXPECT_EQ(byInput.at(expand("{T}/photos/2024/c.bmp")).at("status"), "converted");
    const auto summary = test::parseFlatJson(lines.back());
    EXPECT_EQ(summary.at("added"), "3");
    EXPECT_EQ(summary.at("converted"), "2");
    EXPECT_EQ(summary.at("failed"), "2");
    EXPECT_EQ(fs::exists(dir / "out/photos/2023/a.jpg"), !*dry);
  }
}

// A dry run reads each header: a text file, a PNG and a cut bitmap named
// .bmp would fail, and it says why; the counts are those a run would give.
TEST_F(ManyFilesTest, DryRunSaysWhichFilesWouldFail) {
  test::writeBitmap(dir / "in/good.bmp", test::picture(8, 8, 1));
  test::writeFile(dir / "in/text.bmp", "just some text\n");
  test::writeFile(dir / "in/png.bmp", std::string("\x89PNG\r\n\x1A\n", 8) + std::string(40, '\0'));
  const std::string whole = test::readFile(dir / "in/good.bmp");
  test::writeFile(dir / "in/half.bmp", whole.substr(0, whole.size() / 2 + 30));
  RunResult r = run({"-i", "in", "-o", "out", "--dry-run"});
  std::vector<std::string> out = kBanner;
  for (const char* line : {"Preparing...", "Importing...", "Import complete, new files added: 4"}) out.push_back(line);
  for (const std::string& line :
       expandAll({"{T}/in/good.bmp -> {T}/out/good.jpg: write",
                  "{T}/in/half.bmp -> {T}/out/half.jpg: fail (the file ends before the last row)",
                  "{T}/in/png.bmp -> {T}/out/png.jpg: fail (is PNG data, not a bitmap)",
                  "{T}/in/text.bmp -> {T}/out/text.jpg: fail (not a bitmap)", "Files converted: 1 of 4",
                  "Files failed: 3"}))
    out.push_back(line);
  EXPECT_EQ(r.lines(), out);
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists(dir / "out"));
}

// Under rename, the clash of a.bmp and a.dib meets an "a (1).jpg" already
// there: the warning names the file written, on standard error and in the
// file's JSON line.
TEST_F(ManyFilesTest, AClashWarningNamesTheFileWritten) {
  test::writeBitmap(dir / "in/a.bmp", test::picture(8, 8, 1));
  test::writeBitmap(dir / "in/a.dib", test::picture(6, 6, 2));
  fs::create_directories(dir / "out");
  test::writeFile(dir / "out/a (1).jpg", "old");
  const std::string warning =
      "{T}/in/a.dib and {T}/in/a.bmp would both be saved as {T}/out/a.jpg; {T}/in/a.dib is saved as {T}/out/a (1) (1).jpg";
  RunResult r = run({"-q", "-i", "in", "-o", "out", "--exists=rename"});
  EXPECT_EQ(splitLines(r.err), expandAll({"tarvex: warning: " + warning}));
  EXPECT_TRUE(test::readJpegInfo(test::readFile(dir / "out/a (1) (1).jpg")).valid);
  fs::remove_all(dir / "out");
  fs::create_directories(dir / "out");
  test::writeFile(dir / "out/a (1).jpg", "old");
  RunResult json = run({"-i", "in", "-o", "out", "--exists=rename", "--json"});
  ASSERT_EQ(json.lines().size(), 3u) << json.out;
  std::map<std::string, std::string> warnings;
  for (std::size_t i = 0; i < 2; ++i) {
    auto record = test::parseFlatJson(json.lines()[i]);
    warnings[record.at("input")] = record.at("warnings");
  }
  EXPECT_EQ(warnings.at(expand("{T}/in/a.dib")), expand(warning));
  EXPECT_EQ(warnings.at(expand("{T}/in/a.bmp")), "");
}

}  // namespace
}  // namespace tarvex
