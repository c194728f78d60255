// The program's run modes as a user meets them: the built binary, its output
// and exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "cli/help.h"
#include "core/formats.h"
#include "platform/instance_lock.h"
#include "support/program.h"

namespace tarvex {
namespace {

using test::runProgram;
using test::TempDir;

struct VersionCase {
  std::vector<std::string> args;
};

class VersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionTest, PrintsTheVersionAndEnds) {
  TempDir home;
  test::RunResult r = runProgram(GetParam().args, home);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "2.7\n");
}

INSTANTIATE_TEST_SUITE_P(Forms, VersionTest,
                         ::testing::Values(VersionCase{{"-v"}}, VersionCase{{"--version"}}, VersionCase{{"-V"}},
                                           VersionCase{{"--VERSION", "extra", "args"}},
                                           VersionCase{{" -v "}}));

TEST(Help, PrintsTheHelpTextWordForWord) {
  TempDir home;
  test::RunResult r = runProgram({"--help"}, home);
  EXPECT_EQ(r.status, 0);
  // clang-format off
  const std::vector<std::string> expected = {
    " ",
    "Usage: tarvex -i <filename> [options]",
    " ",
    "  tarvex -i example.bmp",
    "  tarvex -i /tmp/example.bmp",
    "  tarvex -i /tmp/example.bmp -o /tmp/converted",
    "  tarvex -i /tmp/example.bmp -o /tmp/converted --jpg-quality=95",
    " ",
    "Options:",
    " ",
    "  -h, -?, --help            Display this help and exit",
    "  -i FILE, --input=FILE     Set input file",
    "  -o PATH, --output=PATH    Set output folder",
    "  -c STR, --conversion=STR  Set output extension, STR = (jpg | bmp | ...)",
    " ",
    "Many files:",
    " ",
    "  -i DIR, -i FILE...        Convert a folder tree or several files at once",
    "  --files-from=FILE         Convert the paths listed in FILE, one a line",
    "  --files0-from=FILE        Convert the paths in FILE, each ended by a NUL",
    "  --no-subfolders           Write every output straight into the output folder",
    "  --exists=STR              STR = (overwrite | skip | rename | update | fail)",
    "  -j NUM, --jobs=NUM        Convert NUM files at once (default: all processors)",
    "  --max-memory=SIZE         Memory for the files at once, SIZE = 512M, 2G, ...",
    "  --progress=STR            Progress line, STR = (auto | always | never)",
    "  --json                    Write one JSON object a line to stdout",
    "  --dry-run                 Say what would be done, and write nothing",
    " ",
    "Advanced options:",
    " ",
    "  --width=NUM               Set output image width",
    "  --height=NUM              Set output image height",
    "  --filename-mask=STR       Define output filename format",
    "  --flip-horizontal         Flip output image horizontally",
    "  --flip-vertical           Flip output image vertically",
    "  --brightness=NUM          Set output image brightness, NUM = -100..100",
    "  --contrast=NUM            Set output image contrast, NUM = -100..100",
    "  --gamma=NUM               Set output image gamma, NUM = 0.01..9.99",
    "  --invert                  Invert output image",
    "  --greyscale               Greyscale output image",
    "  --profile=FILE            Set configuration file with required settings",
    "    ...                     Refer documentation for all available options",
    " ",
    "Other options:",
    " ",
    "  -q, --quiet               Don't print status messages to stdout",
    "  -d, --debug               Print debug information to stdout",
    "  -p, --pause               Pause at exit",
    "  -v, --version             Display version information and exit",
  };
  // clang-format on
  EXPECT_EQ(r.lines(), expected);
  for (const char* form : {"-h", "-?", "-H"}) EXPECT_EQ(runProgram({form}, home).out, r.out) << form;
}

TEST(ConsoleRuns, TwoCopiesRunSideBySide) {
  TempDir home;
  // A window-mode copy holds the lock the whole time; console runs never take it.
  setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
  std::filesystem::create_directories(home / "runtime");
  ASSERT_EQ(acquireSingleInstanceLock("Velmora BMP to JPG 2.7"), LockOutcome::Taken);
  test::RunResult first, second;
  std::thread a([&] { first = runProgram({"--help"}, home); });
  std::thread b([&] { second = runProgram({"-v"}, home); });
  a.join();
  b.join();
  releaseSingleInstanceLock();
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.lines().size(), 49u);
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.out, "2.7\n");
}

TEST(WindowModes, SecondCopyEndsSilently) {
  TempDir home;
  setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
  std::filesystem::create_directories(home / "runtime");
  ASSERT_EQ(acquireSingleInstanceLock("Velmora BMP to JPG 2.7"), LockOutcome::Taken);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"-t"}, {"-t", "/no/such/folder"}, {"-u"}, {"--width=100"}}) {
    test::RunResult r = runProgram(args, home);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }
  // The refused copy stopped before the desktop start-up touched anything.
  EXPECT_FALSE(std::filesystem::exists(home / "config" / "Velmora"));
  releaseSingleInstanceLock();
  unsetenv("XDG_RUNTIME_DIR");
}

TEST(DesktopStart, CreatesTheApplicationDataFolder) {
  TempDir home;
  // The main window opens offscreen and closes itself once shown.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("TARVEX_EXIT_WHEN_SHOWN", "1", 1);
  test::RunResult r = runProgram({}, home);
  unsetenv("TARVEX_EXIT_WHEN_SHOWN");
  unsetenv("QT_QPA_PLATFORM");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(std::filesystem::is_directory(home / "config" / "Velmora" / "tarvex"));
}

// Options without -i do nothing in the window that opens; one line says so,
// and a plain start says nothing.
TEST(DesktopStart, OptionsWithoutInputAreNamedInOneLine) {
  TempDir home;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("TARVEX_EXIT_WHEN_SHOWN", "1", 1);
  const test::RunResult options = runProgram({"--jpg-quality=50", "photo.bmp", "-q"}, home);
  const test::RunResult plain = runProgram({"photo.bmp"}, home);
  unsetenv("TARVEX_EXIT_WHEN_SHOWN");
  unsetenv("QT_QPA_PLATFORM");
  EXPECT_EQ(options.status, 0);
  EXPECT_EQ(options.out, "");
  EXPECT_EQ(options.err,
            "tarvex: warning: --jpg-quality, -q are read only by a console run with -i; the window opens without them\n");
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, "");
}

TEST(HelpLines, DrawAnOfferedExtensionForEachExample) {
  buildInputFormats();
  std::vector<std::string> lines = helpLines("prog");
  EXPECT_EQ(lines[1], "Usage: prog -i <filename> [options]");
  EXPECT_EQ(lines[3], "  prog -i example.bmp");
}

}  // namespace
}  // namespace tarvex
