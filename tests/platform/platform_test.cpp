#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/data_folder.h"
#include "platform/date.h"
#include "platform/paths.h"
#include "platform/processors.h"
#include "platform/replacement_file.h"
#include "support/program.h"

namespace tarvex {
namespace {

struct SplitCase {
  const char* path;
  const char* folder;
  const char* name;
  const char* extension;
  const char* stem;
};

class PathSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(PathSplitTest, SplitsFolderNameAndExtension) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(folderPart(c.path), c.folder);
  EXPECT_EQ(fileNamePart(c.path), c.name);
  EXPECT_EQ(extensionPart(c.path), c.extension);
  EXPECT_EQ(stemPart(c.path), c.stem);
}

INSTANTIATE_TEST_SUITE_P(Paths, PathSplitTest,
                         ::testing::Values(SplitCase{"/a/b/c.bmp", "/a/b/", "c.bmp", "bmp", "c"},
                                           SplitCase{"c.bmp", "", "c.bmp", "bmp", "c"},
                                           SplitCase{"/a.d/c", "/a.d/", "c", "", "c"},
                                           SplitCase{"/a/c.tar.bmp", "/a/", "c.tar.bmp", "bmp", "c.tar"},
                                           SplitCase{"/a/c.", "/a/", "c.", "", "c"},
                                           SplitCase{"/a/", "/a/", "", "", ""}));

TEST(Paths, FileQuestions) {
  test::TempDir dir;
  std::string file = (dir / "f.bmp").string();
  test::writeFile(file, "12345");
  EXPECT_TRUE(fileExists(file));
  EXPECT_TRUE(isRegularFile(file));
  EXPECT_FALSE(isFolder(file));
  EXPECT_EQ(fileSize(file), 5);
  EXPECT_TRUE(isFolder(dir.path().string()));
  EXPECT_FALSE(fileExists(file + "x"));
  EXPECT_EQ(fileSize(file + "x"), -1);
  EXPECT_EQ(withTrailingSlash("/a"), "/a/");
  EXPECT_EQ(withTrailingSlash("/a/"), "/a/");
  EXPECT_EQ(withTrailingSlash(""), "");
  EXPECT_EQ(programFolder().back(), '/');
}

// The tests run from the build folder, where data, manual and modules lie
// beside the executable; what is not there is looked for in the installed
// layout, under its plain path. (tests/install covers the installed tree.)
TEST(DataFolder, BuildFolderFirstThenInstalledLayout) {
  const std::string build = test::buildDir() + "/";
  EXPECT_EQ(gfxFolder(), build + "gfx/");
  EXPECT_EQ(manualPath(), build + "doc/manual.html");
  EXPECT_TRUE(isRegularFile(manualPath()));
  EXPECT_EQ(modulePath("libtarvex_draw.so"), build + "libtarvex_draw.so");
  const std::string missing = modulePath("libtarvex_missing.so");
  EXPECT_TRUE(missing.ends_with("/lib/tarvex/libtarvex_missing.so")) << missing;
  EXPECT_EQ(missing.find("/../"), std::string::npos) << missing;
}

TEST(Paths, APathStaysInsideItsFolderUnlessALinkLeadsOut) {
  test::TempDir dir, elsewhere;
  namespace fs = std::filesystem;
  const std::string out = (dir / "out").string() + "/";
  fs::create_directories(dir / "out" / "sub");
  fs::create_symlink(elsewhere.path(), dir / "out" / "away");
  fs::create_symlink(dir / "out" / "sub", dir / "out" / "near");
  fs::create_symlink(elsewhere / "x.jpg", dir / "out" / "link.jpg");
  test::writeFile(elsewhere / "x.jpg", "x");
  EXPECT_TRUE(staysInsideFolder(out + "a.jpg", out));
  EXPECT_TRUE(staysInsideFolder(out + "sub/a.jpg", out));
  EXPECT_TRUE(staysInsideFolder(out + "near/a.jpg", out));
  EXPECT_TRUE(staysInsideFolder(out + "missing/a.jpg", out));  // nothing can be written there
  EXPECT_FALSE(staysInsideFolder(out + "away/a.jpg", out));
  EXPECT_FALSE(staysInsideFolder(out + "link.jpg", out));
  EXPECT_FALSE(staysInsideFolder((dir / "a.jpg").string(), out));
  EXPECT_FALSE(staysInsideFolder((dir / "outer.jpg").string(), out));  // a name that only starts alike
}

// Stale named temporary files go; fresh ones, ones still held by a writer
// and other names stay.
TEST(ReplacementFileTest, RemovesOnlyStaleUnheldTemporaryFiles) {
  test::TempDir dir;
  const auto make = [&](const std::string& name, long ageSeconds) {
    test::writeFile(dir / name, "partial");
    const timespec times[2] = {{time(nullptr) - ageSeconds, 0}, {time(nullptr) - ageSeconds, 0}};
    utimensat(AT_FDCWD, (dir / name).c_str(), times, 0);
  };
  make(".tarvex-0000abcd.tmp", 3600);
  make(".tarvex-0000beef.tmp", 10);
  make(".tarvex-0000cafe.tmp", 3600);
  make(".tarvex-notahex!.tmp", 3600);
  make("photo.tmp", 3600);
  const int held = open((dir / ".tarvex-0000cafe.tmp").c_str(), O_RDWR);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  EXPECT_EQ(removeStaleTemporaryFiles(dir.path().string() + "/", 600), 1);
  close(held);
  EXPECT_FALSE(std::filesystem::exists(dir / ".tarvex-0000abcd.tmp"));
  for (const char* kept : {".tarvex-0000beef.tmp", ".tarvex-0000cafe.tmp", ".tarvex-notahex!.tmp", "photo.tmp"})
    EXPECT_TRUE(std::filesystem::exists(dir / kept)) << kept;
}

TEST(Paths, ApplicationDataFolderIsCreatedUnderXdgConfigHome) {
  test::TempDir dir;
  std::string saved = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  setenv("XDG_CONFIG_HOME", (dir / "cfg").c_str(), 1);
  std::string folder = ensureApplicationDataFolder("Velmora", "tarvex");
  EXPECT_EQ(folder, (dir / "cfg").string() + "/Velmora/tarvex/");
  EXPECT_TRUE(isFolder(folder));
  if (saved.empty())
    unsetenv("XDG_CONFIG_HOME");
  else
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

class DateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    savedTz_ = tz ? tz : "";
    hadTz_ = tz != nullptr;
  }
  void TearDown() override {
    if (hadTz_)
      setenv("TZ", savedTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  void useZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }
  std::string savedTz_;
  bool hadTz_ = false;
};

TEST_F(DateTest, DateValueIsLocalWallClock) {
  useZone("CET-1CEST,M3.5.0,M10.5.0/3");
  // 2024-01-15 12:00 UTC is 13:00 in winter time.
  EXPECT_EQ(dateValueFromTime(1705320000), 1705320000 + 3600);
  EXPECT_EQ(timeFromDateValue(1705320000 + 3600), 1705320000);
  // Summer time: two hours.
  EXPECT_EQ(dateValueFromTime(1720000000), 1720000000 + 7200);
  EXPECT_EQ(timeFromDateValue(1720000000 + 7200), 1720000000);
}

TEST_F(DateTest, HoldsDatesPast2038) {
  useZone("UTC0");
  const std::int64_t year2100 = 4102444800;  // 2100-01-01 00:00
  EXPECT_EQ(dateValueFromTime(static_cast<std::time_t>(year2100)), year2100);
  EXPECT_EQ(timeFromDateValue(year2100), static_cast<std::time_t>(year2100));
}

struct ThreadsCase {
  const char* value;  // nullptr: unset
  unsigned threads;
};

TEST(Processors, ThreadCountFromTheEnvironmentIsAWholeNumberOrNothing) {
  const ThreadsCase cases[] = {{nullptr, 0}, {"", 0}, {"1", 1}, {"4", 4}, {"12", 12}, {"0", 0},
                               {"-2", 0},    {"3x", 0}, {" 3", 0}, {"two", 0}, {"99999999999", 0}};
  for (const ThreadsCase& c : cases) {
    if (c.value) setenv("TARVEX_THREADS", c.value, 1);
    else unsetenv("TARVEX_THREADS");
    EXPECT_EQ(requestedThreadCount(), c.threads) << (c.value ? c.value : "unset");
  }
  unsetenv("TARVEX_THREADS");
}

// As under taskset: a process held to one processor counts one.
TEST(Processors, TheAffinityMaskDecides) {
  EXPECT_GE(usableProcessorCount(), 1u);
  pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    cpu_set_t all, one;
    CPU_ZERO(&one);
    if (sched_getaffinity(0, sizeof all, &all) != 0) _exit(2);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &all)) {
        CPU_SET(cpu, &one);
        break;
      }
    if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(2);
    _exit(usableProcessorCount() == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace tarvex
