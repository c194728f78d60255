// The names a run of many files gives, as a table: clashes, "%n%" masks,
// --no-subfolders, lists and several inputs, with files already in the
// output folder. The planned paths of --dry-run --json are the ones written,
// whatever the number of workers, and the bytes do not depend on it either.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/bmp_fixture.h"
#include "support/program.h"
#include "support/tree_files.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using test::RunResult;
using test::TempDir;

struct NamesCase {
  const char* name;
  std::vector<std::string> args;      // before -o out
  std::vector<std::string> existing;  // files below out/ before the run
  std::vector<std::string> planned;   // "input -> output status", below the test folder, in list order
};

// The tree every case runs over: "z/a (1).bmp" comes last in the list and
// still keeps its name when the clashes of "a" before it are numbered.
void makeTree(const fs::path& dir) {
  int seed = 1;
  for (const char* path : {"in/a.bmp", "in/b.bmp", "in/sub/a.bmp", "in/sub/deep/a.bmp", "in/z/a (1).bmp", "in/z/c.bmp"})
    test::writeBitmap(dir / path, test::picture(9, 7, seed++));
  test::writeFile(dir / "list.txt", "in/z/c.bmp\nin/a.bmp\nin/sub/a.bmp\nin/a.bmp\n");
}

const std::vector<std::string> kWholeTree = {"in/a.bmp", "in/b.bmp", "in/sub/a.bmp", "in/sub/deep/a.bmp",
                                             "in/z/a (1).bmp", "in/z/c.bmp"};

// The rows of a case whose every file is converted.
std::vector<std::string> converted(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < inputs.size(); ++i) rows.push_back(inputs[i] + " -> out/" + outputs[i] + " converted");
  return rows;
}

const std::vector<NamesCase> kCases = {
    {"tree", {"-i", "in"}, {}, converted(kWholeTree, {"a.jpg", "b.jpg", "sub/a.jpg", "sub/deep/a.jpg", "z/a (1).jpg", "z/c.jpg"})},
    {"no_subfolders", {"-i", "in", "--no-subfolders"}, {},
     converted(kWholeTree, {"a.jpg", "b.jpg", "a (2).jpg", "a (3).jpg", "a (1).jpg", "c.jpg"})},
    {"counter_mask", {"-i", "in", "--no-subfolders", "--filename-mask=p%n%"}, {},
     converted(kWholeTree, {"p00001", "p00002", "p00003", "p00004", "p00005", "p00006"})},
    {"one_name_a_folder", {"-i", "in", "--filename-mask=x"}, {},
     converted(kWholeTree, {"x", "x (1)", "sub/x", "sub/deep/x", "z/x", "z/x (1)"})},
    {"list", {"--files-from=list.txt"}, {},
     converted({"in/a.bmp", "in/sub/a.bmp", "in/z/c.bmp"}, {"in/a.jpg", "in/sub/a.jpg", "in/z/c.jpg"})},
    {"list_flat", {"--files-from=list.txt", "--no-subfolders"}, {},
     converted({"in/a.bmp", "in/sub/a.bmp", "in/z/c.bmp"}, {"a.jpg", "a (1).jpg", "c.jpg"})},
    {"several_inputs", {"-i", "in/sub", "in/z", "in/b.bmp"}, {},
     converted({"in/b.bmp", "in/sub/a.bmp", "in/sub/deep/a.bmp", "in/z/a (1).bmp", "in/z/c.bmp"},
               {"b.jpg", "sub/a.jpg", "sub/deep/a.jpg", "z/a (1).jpg", "z/c.jpg"})},
    {"several_inputs_counted", {"-i", "in/sub", "in/z", "in/b.bmp", "--no-subfolders", "--filename-mask=%n%-%filename%"}, {},
     converted({"in/b.bmp", "in/sub/a.bmp", "in/sub/deep/a.bmp", "in/z/a (1).bmp", "in/z/c.bmp"},
               {"00001-b", "00002-a", "00003-a", "00004-a (1)", "00005-c"})},
    // A list merged with folders in one order, a path of both given once.
    {"list_and_folder", {"--files-from=list.txt", "-i", "in/z", "--no-subfolders"}, {},
     converted({"in/a.bmp", "in/sub/a.bmp", "in/z/a (1).bmp", "in/z/c.bmp"}, {"a.jpg", "a (2).jpg", "a (1).jpg", "c.jpg"})},
    {"list_and_folders_counted", {"--files-from=list.txt", "-i", "in/sub", "in/z", "--filename-mask=%n%", "--exists=rename"},
     {"in/00001"},
     converted({"in/a.bmp", "in/sub/a.bmp", "in/sub/deep/a.bmp", "in/z/a (1).bmp", "in/z/c.bmp"},
               {"in/00001 (1)", "in/sub/00002", "sub/deep/00003", "z/00004", "in/z/00005"})},
    {"rename_around_existing", {"-i", "in", "--no-subfolders", "--exists=rename"}, {"a.jpg", "a (2).jpg"},
     converted(kWholeTree, {"a (4).jpg", "b.jpg", "a (2) (1).jpg", "a (3).jpg", "a (1).jpg", "c.jpg"})},
    {"skip_existing", {"-i", "in", "--no-subfolders", "--exists=skip"}, {"a.jpg", "a (2).jpg"},
     {"in/a.bmp -> out/a.jpg skipped", "in/b.bmp -> out/b.jpg converted", "in/sub/a.bmp -> out/a (2).jpg skipped",
      "in/sub/deep/a.bmp -> out/a (3).jpg converted", "in/z/a (1).bmp -> out/a (1).jpg converted",
      "in/z/c.bmp -> out/c.jpg converted"}},
};

class PlanNamesTest : public ::testing::TestWithParam<NamesCase> {
 protected:
  RunResult run(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), {"-o", "out"});
    args.insert(args.end(), more.begin(), more.end());
    return test::runProgram(args, home, dir.path().string());
  }

  void putExisting(const NamesCase& c) {
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    for (const std::string& name : c.existing) {
      fs::create_directories((dir / "out" / name).parent_path());
      test::writeFile(dir / "out" / name, "old");
    }
  }

  // The dry run's rows with the test folder taken off the paths.
  std::vector<std::string> plannedRows(const RunResult& r) const {
    const std::string top = dir.path().string() + "/";
    std::vector<std::string> rows;
    for (const std::string& line : r.lines()) {
      auto record = test::parseFlatJson(line);
      if (!record.contains("input")) continue;
      rows.push_back(record.at("input").substr(top.size()) + " -> " + record.at("output").substr(top.size()) + " " +
                     record.at("status"));
    }
    return rows;
  }

  TempDir home;
  TempDir dir;
};

TEST_P(PlanNamesTest, TheNamesPlannedAreTheNamesWritten) {
  const NamesCase& c = GetParam();
  makeTree(dir.path());
  std::map<std::string, std::string> firstBytes;
  for (const char* jobs : {"-j1", "-j8"}) {
    putExisting(c);
    EXPECT_EQ(plannedRows(run(c.args, {"--dry-run", "--json", jobs})), c.planned) << jobs;
    EXPECT_EQ(run(c.args, {"-q", jobs}).status, 0) << jobs;
    std::map<std::string, std::string> written = test::filesBelow(dir / "out");
    for (const std::string& name : c.existing) {
      auto kept = written.find(name);
      if (kept != written.end() && kept->second == "old") written.erase(kept);
    }
    std::vector<std::string> names, wanted;
    for (const auto& [name, bytes] : written) names.push_back("out/" + name);
    for (const std::string& row : c.planned)
      if (row.ends_with(" converted")) wanted.push_back(row.substr(row.find(" -> ") + 4, row.size() - row.find(" -> ") - 14));
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(names, wanted) << jobs;
    if (firstBytes.empty()) firstBytes = written;
    else EXPECT_EQ(written, firstBytes) << "the bytes differ between -j1 and -j8";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlanNamesTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvex
