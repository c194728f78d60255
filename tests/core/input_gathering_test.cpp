#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "core/formats.h"
#include "core/input_gathering.h"
#include "core/run_state.h"
#include "support/program.h"
#include "persist/session.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;

class InputGatheringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    buildOutputFormats();
    buildInputFormats();
    resetWorkState();
    root = fs::canonical(dir.path()).string() + "/";
  }
  void file(const std::string& path, const std::string& bytes = "BM") {
    fs::create_directories(fs::path(root + path).parent_path());
    test::writeFile(root + path, bytes);
  }
  // The list as "path below root|relative folder" rows, in its order.
  std::vector<std::string> rows(const GatheredInputs& gathered) {
    std::vector<std::string> out;
    for (const auto& [path, relative] : gathered.files) {
      EXPECT_TRUE(path.starts_with(root)) << path;
      out.push_back(path.substr(root.size()) + "|" + relative);
    }
    return out;
  }
  std::vector<std::string> problems(const GatheredInputs& gathered) {
    std::vector<std::string> out;
    for (const InputProblem& p : gathered.problems)
      out.push_back((p.path.starts_with(root) ? p.path.substr(root.size()) : p.path) + ": " + p.reason);
    return out;
  }
  InputSource path(const std::string& below) { return {InputSourceKind::Path, root + below}; }

  test::TempDir dir;
  std::string root;
};

TEST_F(InputGatheringTest, AFolderAddsItsBitmapsInFullPathOrderWithTheirFolders) {
  for (const char* name : {"photos/z.bmp", "photos/A.BMP", "photos/2019/May/b.dib", "photos/2019/c.Rle",
                           "photos/.thumbs/t.bmp", "photos/notes.txt", "photos/sp ace/\xc3\xa9.bmp"})
    file(name);
  file("photos/2019/empty.bmp", "");
  const GatheredInputs gathered = gatherInputs({path("photos")});
  EXPECT_EQ(rows(gathered), (std::vector<std::string>{"photos/2019/May/b.dib|2019/May/", "photos/2019/c.Rle|2019/",
                                                      "photos/A.BMP|", "photos/sp ace/\xc3\xa9.bmp|sp ace/",
                                                      "photos/z.bmp|"}));
  EXPECT_EQ(problems(gathered), std::vector<std::string>{"photos/2019/empty.bmp: is empty"});
}

TEST_F(InputGatheringTest, NamedFilesAndFoldersMergeIntoOneList) {
  file("in/b.bmp");
  file("in/sub/c.bmp");
  file("a.bmp");
  file("photo.png");
  fs::create_directories(root + "nothing/deeper");
  file("nothing/readme.txt");
  // Whatever the order given, the list is in full-path order; a file given
  // twice is there once, with the folder it was first added with. Of two
  // folders named, each goes into a folder of its name.
  const GatheredInputs gathered = gatherInputs({path("in/sub/c.bmp"), path("in"), path("missing.bmp"),
                                                path("photo.png"), path("a.bmp"), path("nothing")});
  EXPECT_EQ(rows(gathered), (std::vector<std::string>{"a.bmp|", "in/b.bmp|in/", "in/sub/c.bmp|"}));
  EXPECT_EQ(problems(gathered), (std::vector<std::string>{"missing.bmp: does not exist",
                                                          "photo.png: is not named as a bitmap (.bmp, .dib, .rle)",
                                                          "nothing/: has no bitmap in it"}));
}

TEST_F(InputGatheringTest, ListsOfPathsAddWhatTheyName) {
  file("in/a.bmp");
  file("in/b c.bmp");
  file("in/sub/d.bmp");
  file("lines.txt", root + "in/a.bmp\r\n\nin/b c.bmp\n");
  file("nul.lst", std::string("in/sub\0", 7) + root + "in/a.bmp");
  file("empty.txt", "\n\n");
  // Relative paths in a list are taken from the current folder.
  const std::string previous = fs::current_path().string();
  fs::current_path(root);
  const GatheredInputs gathered =
      gatherInputs({{InputSourceKind::PathList, "lines.txt"}, {InputSourceKind::NulPathList, root + "nul.lst"},
                    {InputSourceKind::PathList, "empty.txt"}, {InputSourceKind::PathList, "none.txt"}});
  fs::current_path(previous);
  EXPECT_EQ(rows(gathered), (std::vector<std::string>{"in/a.bmp|in/", "in/b c.bmp|in/", "in/sub/d.bmp|in/sub/"}));
  EXPECT_EQ(problems(gathered), (std::vector<std::string>{"empty.txt: list of paths is empty",
                                                          "none.txt: list of paths does not exist"}));
}

// Where the files of a tree, of several folders and of a list go below the
// output folder.
TEST_F(InputGatheringTest, EachKindOfInputKeepsItsFolders) {
  file("photos/2023/a.bmp");
  file("photos/2023/scans/b.bmp");
  file("photos/2024/c.bmp");
  file("work/x/e.bmp");
  file("loose.bmp");
  EXPECT_EQ(rows(gatherInputs({path("photos/2023"), path("loose.bmp")})),
            (std::vector<std::string>{"loose.bmp|", "photos/2023/a.bmp|", "photos/2023/scans/b.bmp|scans/"}));
  EXPECT_EQ(rows(gatherInputs({path("photos/2023"), path("photos/2024")})),
            (std::vector<std::string>{"photos/2023/a.bmp|2023/", "photos/2023/scans/b.bmp|2023/scans/",
                                      "photos/2024/c.bmp|2024/"}));
  // A list read in work/: its own paths as written, an absolute one inside
  // work/ as if relative, one outside with its whole folder.
  file("list.txt", "x/e.bmp\n" + root + "photos/2024/c.bmp\n" + root + "work/x/../x/e.bmp\n../photos/2023/a.bmp\n");
  const std::string previous = fs::current_path().string();
  fs::current_path(root + "work");
  const GatheredInputs listed = gatherInputs({{InputSourceKind::PathList, root + "list.txt"}});
  fs::current_path(previous);
  const std::string outside = root.substr(1);
  EXPECT_EQ(rows(listed), (std::vector<std::string>{"photos/2024/c.bmp|" + outside + "photos/2024/",
                                                    "work/../photos/2023/a.bmp|" + outside + "photos/2023/",
                                                    "work/x/../x/e.bmp|x/", "work/x/e.bmp|x/"}));
}

TEST(InputPaths, ListsSplitAtTheirSeparator) {
  EXPECT_EQ(splitPathList("a\nb c\r\n\n d \n", '\n'), (std::vector<std::string>{"a", "b c", " d "}));
  EXPECT_EQ(splitPathList(std::string("a\nb\0\0c\r", 7), '\0'), (std::vector<std::string>{"a\nb", "c\r"}));
  EXPECT_TRUE(splitPathList("", '\n').empty());
}

TEST(InputPaths, FullPathsDropDotStepsOnly) {
  EXPECT_EQ(fullInputPath("/a/./b//c.bmp"), "/a/b/c.bmp");
  EXPECT_EQ(fullInputPath("/a/../b.bmp"), "/a/../b.bmp");
  EXPECT_EQ(fullInputPath("/"), "/");
  char here[4096];
  ASSERT_TRUE(getcwd(here, sizeof here));
  EXPECT_EQ(fullInputPath("./x/y.bmp"), std::string(here) + "/x/y.bmp");
}

}  // namespace
}  // namespace tarvex
