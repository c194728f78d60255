#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/folder_tree.h"
#include "platform/whole_file.h"
#include "support/program.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;

// "relativeFolder|path below the tree" for each listed file, sorted.
std::vector<std::string> listed(const TreeListing& listing, const std::string& top) {
  std::vector<std::string> rows;
  for (const TreeFile& f : listing.files) {
    EXPECT_TRUE(f.path.starts_with(top)) << f.path;
    rows.push_back(f.relativeFolder + "|" + f.path.substr(top.size()));
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

TEST(FolderTree, ListsTheWholeTreeWithRelativeFolders) {
  test::TempDir dir;
  const fs::path top = dir / "in";
  fs::create_directories(top / "2019" / "May");
  fs::create_directories(top / ".cache" / "deep");
  fs::create_directories(top / "blank name" / "\xc3\xa9t\xc3\xa9");
  for (const fs::path& p : {top / "a.bmp", top / "2019" / "b.BMP", top / "2019" / "May" / "c.dib",
                            top / ".hidden.bmp", top / ".cache" / "deep" / "d.bmp",
                            top / "blank name" / "\xc3\xa9t\xc3\xa9" / "e f.rle", top / "notes.txt"})
    test::writeFile(p, "x");
  fs::create_symlink(top / "a.bmp", top / "2019" / "link.bmp");  // a link to a file is listed
  fs::create_symlink(top, top / "2019" / "loop");                // a link to a folder is not followed
  fs::create_symlink(top / "gone.bmp", top / "dangling.bmp");    // nor a link to nothing
  mkfifo((top / "pipe.bmp").c_str(), 0600);                      // nor what is not a regular file

  const TreeListing listing = listFolderTree(top.string());
  EXPECT_EQ(listed(listing, top.string() + "/"),
            (std::vector<std::string>{"2019/May/|2019/May/c.dib", "2019/|2019/b.BMP", "2019/|2019/link.bmp",
                                      "blank name/\xc3\xa9t\xc3\xa9/|blank name/\xc3\xa9t\xc3\xa9/e f.rle", "|a.bmp",
                                      "|notes.txt"}));
  EXPECT_TRUE(listing.unreadable.empty());
}

TEST(FolderTree, TheFolderGivenMayBeALinkOrEndInASlash) {
  test::TempDir dir;
  fs::create_directories(dir / "real" / "sub");
  test::writeFile(dir / "real" / "sub" / "a.bmp", "x");
  fs::create_symlink(dir / "real", dir / "link");
  for (const std::string& top : {(dir / "link").string(), (dir / "real").string() + "/"}) {
    const TreeListing listing = listFolderTree(top);
    const std::string prefix = top.ends_with("/") ? top : top + "/";
    EXPECT_EQ(listed(listing, prefix), std::vector<std::string>{"sub/|sub/a.bmp"}) << top;
  }
}

TEST(FolderTree, AFolderThatCannotBeOpenedIsReported) {
  test::TempDir dir;
  const TreeListing listing = listFolderTree((dir / "missing").string());
  EXPECT_TRUE(listing.files.empty());
  EXPECT_EQ(listing.unreadable, std::vector<std::string>{(dir / "missing").string() + "/"});
}

// The walk gives the listing's files one at a time in the order of their full
// paths: "a-b.bmp" ('-' before '/') comes before the folder "a", "a0.bmp" ('0'
// after '/') after it, so sorting names alone would be wrong.
TEST(FolderTree, TheWalkGivesTheFilesInFullPathOrder) {
  test::TempDir dir;
  const fs::path top = dir / "in";
  fs::create_directories(top / "a" / "b");
  fs::create_directories(top / "a.d");
  fs::create_directories(top / ".hidden");
  for (const fs::path& p : {top / "a-b.bmp", top / "a0.bmp", top / "a" / "z.bmp", top / "a" / "b" / "y.bmp",
                            top / "a" / "b.bmp", top / "a.d" / "x.bmp", top / "B.bmp", top / ".hidden" / "h.bmp"})
    test::writeFile(p, "x");
  fs::create_symlink(top, top / "a" / "loop");
  std::vector<std::string> paths, walked;
  for (const TreeFile& f : listFolderTree(top.string()).files) paths.push_back(f.relativeFolder + "|" + f.path);
  std::sort(paths.begin(), paths.end(), [](const std::string& x, const std::string& y) {
    return x.substr(x.find('|')) < y.substr(y.find('|'));
  });
  FolderWalk walk(top.string());
  for (TreeFile f; walk.next(f);) walked.push_back(f.relativeFolder + "|" + f.path);
  EXPECT_EQ(walked, paths);
  EXPECT_EQ(walked.size(), 7u);
  EXPECT_TRUE(walk.unreadable().empty());
  FolderWalk missing((dir / "missing").string());
  TreeFile none;
  EXPECT_FALSE(missing.next(none));
  EXPECT_EQ(missing.unreadable(), std::vector<std::string>{(dir / "missing").string() + "/"});
}

// Standard input swapped for a pipe holding `text` while the test reads it.
class StandardInputFromPipe {
 public:
  explicit StandardInputFromPipe(const std::string& text) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    EXPECT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fds[1]);
    saved_ = dup(STDIN_FILENO);
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
  }
  ~StandardInputFromPipe() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }

 private:
  int saved_ = -1;
};

TEST(WholeFile, ReadsFilesPipesAndStandardInputToTheirEnd) {
  test::TempDir dir;
  std::string reason;
  const std::string nulList("a.bmp\0b c.bmp\0", 14);
  test::writeFile(dir / "list", nulList);
  EXPECT_EQ(readWholeFile((dir / "list").string(), reason), nulList);
  {
    StandardInputFromPipe input("one\ntwo\n");
    EXPECT_EQ(readWholeFile("-", reason), "one\ntwo\n");
  }
  // The kernel's files say they are empty and are not.
  std::optional<std::string> meminfo = readWholeFile("/proc/meminfo", reason);
  ASSERT_TRUE(meminfo);
  EXPECT_NE(meminfo->find("MemTotal:"), std::string::npos);
}

TEST(WholeFile, RefusesWhatItCannotReadWithAReason) {
  test::TempDir dir;
  test::writeFile(dir / "big", std::string(100, 'x'));
  struct Case {
    std::string path;
    std::size_t limit;
    const char* reason;
  };
  for (const Case& c : {Case{(dir / "missing").string(), kMaxWholeFileBytes, "does not exist"},
                        Case{dir.path().string(), kMaxWholeFileBytes, "is a folder"},
                        Case{(dir / "big").string(), 99, "holds more than 99 bytes"}}) {
    std::string reason;
    EXPECT_FALSE(readWholeFile(c.path, reason, c.limit)) << c.path;
    EXPECT_EQ(reason, c.reason) << c.path;
  }
}

}  // namespace
}  // namespace tarvex
