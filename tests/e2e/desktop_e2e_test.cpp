// The desktop mode of the built binary: without a display it says so; a
// second copy ends at once; and under a virtual X server a user types a
// bitmap's path, presses Convert and closes the window.
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "support/bmp_fixture.h"
#include "support/program.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::runProgram;
using test::TempDir;

// Sets or (with nullptr) removes environment variables for the test's runs.
class ScopedEnvironment {
 public:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A child process with the test's home, output into files of the home.
struct Child {
  pid_t pid = -1;

  Child() = default;
  Child(Child&& other) noexcept : pid(std::exchange(other.pid, -1)) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  static Child start(const std::vector<std::string>& command, const TempDir& home) {
    fs::create_directories(home / "config");
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all);
    Child child;
    child.pid = fork();
    if (child.pid == 0) {
      setenv("HOME", home.path().c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
      setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
      const int log = open((home / ("." + fs::path(command[0]).filename().string() + ".log")).c_str(),
                           O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(log, 1);
      dup2(log, 2);
      std::vector<std::string> args = command;
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    return child;
  }

  // The exit status, or nothing when it has not ended within `limit`.
  std::optional<int> wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (pid > 0) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }

  ~Child() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

bool onPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// What the tools and the program said, for a failure message.
std::string logs(const TempDir& home) {
  return test::readFile(home / ".sh.log") + test::readFile(home / ".xdotool.log") + test::readFile(home / ".tarvex.log");
}

// Runs a command to its end; its exit status.
int runTool(const std::vector<std::string>& command, const TempDir& home) {
  Child child = Child::start(command, home);
  return child.wait(30s).value_or(-1);
}

struct NoDisplayCase {
  const char* name;
  const char* display;          // DISPLAY, nullptr = unset
  const char* wayland;          // WAYLAND_DISPLAY
  const char* platform;         // QT_QPA_PLATFORM
  std::vector<std::string> args;
};

class NoDisplayTest : public ::testing::TestWithParam<NoDisplayCase> {};

// Never a toolkit abort: one line that says what is missing and what works.
TEST_P(NoDisplayTest, SaysSoInOneLineAndExitsOne) {
  const NoDisplayCase& c = GetParam();
  ScopedEnvironment environment;
  environment.set("DISPLAY", c.display);
  environment.set("WAYLAND_DISPLAY", c.wayland);
  environment.set("QT_QPA_PLATFORM", c.platform);
  TempDir home;
  test::RunResult r = runProgram(c.args, home);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_NE(r.err.find("tarvex -i FILE"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(home / "config" / "Velmora" / "tarvex" / "config.ini"));
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, NoDisplayTest,
    ::testing::Values(NoDisplayCase{"Nothing", nullptr, nullptr, nullptr, {}},
                      NoDisplayCase{"UnreachableX11", ":4711", nullptr, nullptr, {}},
                      NoDisplayCase{"UnreachableWayland", nullptr, "no-such-wayland-9", nullptr, {}},
                      NoDisplayCase{"XcbAskedWithoutDisplay", nullptr, nullptr, "xcb", {}},
                      NoDisplayCase{"OptionsWithoutInput", nullptr, nullptr, nullptr, {"--jpg-quality=50"}},
                      NoDisplayCase{"UninstallSurvey", nullptr, nullptr, nullptr, {"-u"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A Wayland display that answers, but Qt cannot speak to it: one line, no abort.
TEST(DesktopWayland, WithoutQtsPluginSaysSo) {
  if (!std::system("ls /usr/lib/*/qt6/plugins/platforms/libqwayland*.so >/dev/null 2>&1"))
    GTEST_SKIP() << "Qt's Wayland plugin is installed";
  TempDir home;
  fs::create_directories(home / "runtime");
  const std::string socketPath = (home / "runtime" / "wayland-test").string();
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socketPath.copy(address.sun_path, sizeof(address.sun_path) - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  ScopedEnvironment environment;
  environment.set("DISPLAY", nullptr);
  environment.set("QT_QPA_PLATFORM", nullptr);
  environment.set("WAYLAND_DISPLAY", "wayland-test");
  test::RunResult r = runProgram({}, home);
  close(listener);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Wayland plugin"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

// A second start while the first copy runs ends at once, with no window.
TEST(DesktopInstance, SecondCopyExitsAtOnce) {
  ScopedEnvironment environment;
  environment.set("QT_QPA_PLATFORM", "offscreen");
  environment.set("TARVEX_EXIT_WHEN_SHOWN", nullptr);
  TempDir home;
  Child first = Child::start({test::programPath()}, home);
  const fs::path config = home / "config" / "Velmora" / "tarvex";
  for (int i = 0; i < 500 && !fs::exists(config); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(fs::exists(config));
  ASSERT_FALSE(first.wait(0ms).has_value()) << "the first copy must still run";
  Child second = Child::start({test::programPath(), "--jpg-quality=50"}, home);
  EXPECT_EQ(second.wait(10s), std::optional<int>(0));
  EXPECT_FALSE(first.wait(0ms).has_value());
}

// Starts Xvfb and returns its display (":N") once a client can connect, or ""
// when none would. Servers started at the same moment by other programs may
// race this one for a number, so a server that does not answer is replaced.
std::string startXServer(const TempDir& home, std::unique_ptr<Child>& server) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    const fs::path displayFile = home / ("display" + std::to_string(attempt));
    // Xvfb writes its display number to the descriptor given with -displayfd.
    const std::string xvfb =
        "exec Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>'" + displayFile.string() + "'";
    server = std::make_unique<Child>(Child::start({"sh", "-c", xvfb}, home));
    std::string number;
    for (int i = 0; i < 1000 && number.find('\n') == std::string::npos; ++i) {
      std::this_thread::sleep_for(10ms);
      number = test::readFile(displayFile);
    }
    if (number.find('\n') == std::string::npos) continue;
    const std::string display = ":" + number.substr(0, number.find('\n'));
    if (runTool({"sh", "-c", "DISPLAY=" + display + " xdotool getdisplaygeometry"}, home) == 0) return display;
  }
  return {};
}

// Waits until a window whose title holds `title` shows, and focuses it; the
// tool's exit status.
int focusWindow(const std::string& title, const TempDir& home) {
  // A window that goes between the search and the focus (a chooser or a
  // menu closing) fails the one try with BadWindow: then search again.
  int status = 1;
  for (int attempt = 0; attempt < 3 && status != 0; ++attempt)
    status = runTool({"sh", "-c", "timeout 20 xdotool search --sync --onlyvisible --name '" + title +
                                      "' windowfocus --sync"},
                     home);
  return status;
}

// A home of its own and a virtual X server as the display, nothing else.
// F5 in the main window, Return on the box that says the run is done, then
// Alt+X: the keys a user presses to convert what the window holds and leave.
void convertAndExit(const TempDir& home) {
  ASSERT_EQ(runTool({"xdotool", "key", "F5"}, home), 0);
  ASSERT_EQ(focusWindow("Conversion complete", home), 0) << logs(home);
  ASSERT_EQ(runTool({"xdotool", "key", "Return"}, home), 0) << logs(home);
  ASSERT_EQ(focusWindow("Velmora BMP to JPG", home), 0) << logs(home);
  ASSERT_EQ(runTool({"xdotool", "key", "alt+x"}, home), 0) << logs(home);
}

class DesktopUnderX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!onPath("Xvfb") || !onPath("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool (scripts/setup installs them)";
    environment.set("QT_QPA_PLATFORM", nullptr);
    environment.set("WAYLAND_DISPLAY", nullptr);
    environment.set("TARVEX_EXIT_WHEN_SHOWN", nullptr);
    const std::string display = startXServer(home, server);
    ASSERT_FALSE(display.empty()) << "Xvfb did not start: " << test::readFile(home / ".sh.log");
    environment.set("DISPLAY", display.c_str());
  }

  ScopedEnvironment environment;
  TempDir home;
  std::unique_ptr<Child> server;
};

// A user under a virtual X server: type the path, Tab to the folder box, type
// it, F5, OK, Alt+X. The JPEG is there and the geometry is saved.
TEST_F(DesktopUnderX, TypedPathConvertsAndTheGeometryIsSaved) {
  fs::create_directories(home / "in");
  fs::create_directories(home / "out");
  test::BmpSpec spec;
  spec.width = 120;
  spec.height = 80;
  test::writeBmp(home / "in" / "holiday.bmp", spec);

  Child app = Child::start({test::programPath()}, home);
  ASSERT_EQ(focusWindow("Velmora BMP to JPG", home), 0) << logs(home);
  ASSERT_EQ(runTool({"xdotool", "type", "--delay", "2", (home / "in" / "holiday.bmp").string()}, home), 0);
  ASSERT_EQ(runTool({"xdotool", "key", "Tab", "Tab"}, home), 0);
  ASSERT_EQ(runTool({"xdotool", "type", "--delay", "2", (home / "out").string()}, home), 0);
  ASSERT_NO_FATAL_FAILURE(convertAndExit(home));
  EXPECT_EQ(app.wait(20s), std::optional<int>(0)) << test::readFile(home / ".tarvex.log");

  const fs::path jpeg = home / "out" / "holiday.jpg";
  ASSERT_TRUE(fs::exists(jpeg));
  FreeImage_Initialise();
  FIBITMAP* image = FreeImage_Load(FIF_JPEG, jpeg.c_str());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(image), 120u);
  EXPECT_EQ(FreeImage_GetHeight(image), 80u);
  FreeImage_Unload(image);

  const std::string ini = test::readFile(home / "config" / "Velmora" / "tarvex" / "config.ini");
  EXPECT_NE(ini.find("Width = 510"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Height = 260"), std::string::npos) << ini;
  EXPECT_NE(ini.find("X = 257"), std::string::npos) << ini;  // centred on 1024 x 768
  EXPECT_NE(ini.find((home / "out").string() + "/"), std::string::npos) << ini;
}

// A file manager opens a bitmap with the program: the file is in the input
// field and its folder proposed, so Convert alone writes the JPEG beside it.
TEST_F(DesktopUnderX, FileOnTheCommandLineIsTheInput) {
  fs::create_directories(home / "in");
  test::BmpSpec spec;
  spec.width = 40;
  spec.height = 30;
  test::writeBmp(home / "in" / "opened.bmp", spec);
  Child app = Child::start({test::programPath(), (home / "in" / "opened.bmp").string()}, home);
  ASSERT_EQ(focusWindow("Velmora BMP to JPG", home), 0) << logs(home);
  ASSERT_NO_FATAL_FAILURE(convertAndExit(home));
  EXPECT_EQ(app.wait(20s), std::optional<int>(0)) << logs(home);
  EXPECT_TRUE(fs::exists(home / "in" / "opened.jpg")) << logs(home);
}

// The standard output of a shell command run under the test's display.
std::string toolOutput(const std::string& command, const TempDir& home) {
  const fs::path out = home / ".tool-output";
  runTool({"sh", "-c", command + " > '" + out.string() + "'"}, home);
  return test::readFile(out);
}

// A preferences file holding only these lines of the group "Window".
void storeWindowKeys(const TempDir& home, const std::string& keys) {
  const fs::path folder = home / "config" / "Velmora" / "tarvex";
  fs::create_directories(folder);
  test::writeFile(folder / "config.ini", "\xEF\xBB\xBF\r\n[Window]\r\n" + keys);
}

// True when no visible window's title holds `title` within a few seconds.
bool windowGone(const std::string& title, const TempDir& home) {
  for (int i = 0; i < 100; ++i) {
    if (runTool({"sh", "-c", "xdotool search --onlyvisible --name '" + title + "'"}, home) != 0) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// A place stored on a monitor twice as large: the window opens inside the
// 1024 x 768 screen, under the desktop entry's class.
TEST_F(DesktopUnderX, StoredPlaceOffTheScreenOpensOnIt) {
  storeWindowKeys(home, "IsMaximized = 0\r\nWidth = 2048\r\nHeight = 260\r\nX = 2048\r\nY = 1536\r\n");
  Child app = Child::start({test::programPath()}, home);
  ASSERT_EQ(focusWindow("Velmora BMP to JPG", home), 0) << logs(home);
  const std::string shell = toolOutput("xdotool search --onlyvisible --name 'Velmora BMP to JPG' getwindowgeometry --shell", home);
  auto value = [&](const std::string& name) {
    const size_t at = shell.find(name + "=");
    return at == std::string::npos ? -1 : std::atoi(shell.c_str() + at + name.size() + 1);
  };
  const int x = value("X"), y = value("Y"), width = value("WIDTH"), height = value("HEIGHT");
  EXPECT_GE(x, 0) << shell;
  EXPECT_GE(y, 0) << shell;
  EXPECT_LE(x + width, 1024) << shell;
  EXPECT_LE(y + height, 768) << shell;
  EXPECT_EQ(width, 1024) << shell;
  EXPECT_EQ(runTool({"sh", "-c", "xdotool search --onlyvisible --class '^com\\.velmora\\.tarvex$'"}, home), 0)
      << "the window's class is not the desktop entry's name";
  ASSERT_EQ(runTool({"xdotool", "key", "ctrl+q"}, home), 0);
  EXPECT_EQ(app.wait(20s), std::optional<int>(0)) << logs(home);
  const std::string ini = test::readFile(home / "config" / "Velmora" / "tarvex" / "config.ini");
  EXPECT_NE(ini.find("Width = 1024"), std::string::npos) << ini;
}

struct AbsurdPlace {
  const char* name;
  const char* keys;
};

class AbsurdPlaceTest : public DesktopUnderX, public ::testing::WithParamInterface<AbsurdPlace> {};

// Whatever numbers the file holds, the window opens quickly in little
// memory (a 1 GiB address space) and ends well.
TEST_P(AbsurdPlaceTest, WindowOpensInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit cannot hold the sanitizer's shadow memory";
#endif
  storeWindowKeys(home, GetParam().keys);
  environment.set("TARVEX_EXIT_WHEN_SHOWN", "1");
  // The offscreen platform paints into an image as large as the window,
  // where an X server would cut the window to its own limit.
  for (const char* platform : {"xcb", "offscreen"}) {
    environment.set("QT_QPA_PLATFORM", platform);
    Child app = Child::start({"sh", "-c", "ulimit -v 1048576 && exec \"$0\"", test::programPath()}, home);
    EXPECT_EQ(app.wait(30s), std::optional<int>(0)) << platform << ": " << logs(home);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, AbsurdPlaceTest,
    ::testing::Values(AbsurdPlace{"Huge", "Width = 999999999\r\nHeight = 999999999\r\nX = 999999999\r\nY = 999999999\r\n"},
                      AbsurdPlace{"Negative", "Width = -999999999\r\nHeight = -5\r\nX = -2147483648\r\nY = -99999\r\n"},
                      AbsurdPlace{"NotANumber", "Width = wide\r\nHeight = 1e9\r\nX = left\r\nY = NaN\r\n"},
                      AbsurdPlace{"BeyondAnInt", "Width = 99999999999999999999\r\nX = 99999999999999999999\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Clients of the window's hand-over socket that connect and send nothing,
// started over and over from a thread of their own, so that the socket's
// queue is kept as full as it can be while a real second start comes.
class SilentClients {
 public:
  explicit SilentClients(const TempDir& home) {
    address_.sun_family = AF_UNIX;
    (home / "runtime" / "Velmora_BMP_to_JPG_2.7.socket").string().copy(address_.sun_path, sizeof(address_.sun_path) - 1);
    thread_ = std::thread([this] {
      while (!stop_) {
        connectOne();
        std::this_thread::sleep_for(2ms);
      }
    });
  }
  ~SilentClients() {
    stop_ = true;
    thread_.join();
    for (int fd : open_) close(fd);
  }
  SilentClients(const SilentClients&) = delete;
  SilentClients& operator=(const SilentClients&) = delete;

 private:
  static constexpr std::size_t kHeld = 200;  // well inside the descriptor limit

  void connectOne() {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address_), sizeof(address_)) != 0) {
      close(fd);  // the queue is full
      return;
    }
    open_.push_back(fd);
    if (open_.size() <= kHeld) return;
    close(open_.front());
    open_.pop_front();
  }

  sockaddr_un address_{};
  std::deque<int> open_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// tarvex FILE while the window is open, and clients of its socket that
// send nothing: the second start ends at once (well within a second, a
// bound for a loaded machine) with status 0, and the open window's field
// holds the file (Convert writes it).
TEST_F(DesktopUnderX, SecondStartHandsItsFileToTheOpenWindow) {
  fs::create_directories(home / "in");
  test::BmpSpec spec;
  spec.width = 32;
  spec.height = 24;
  test::writeBmp(home / "in" / "handed.bmp", spec);
  Child app = Child::start({test::programPath()}, home);
  ASSERT_EQ(focusWindow("Velmora BMP to JPG", home), 0) << logs(home);
  std::optional<SilentClients> silent(std::in_place, home);
  std::this_thread::sleep_for(200ms);
  // A relative name, as a shell in that folder gives it.
  const auto started = std::chrono::steady_clock::now();
  Child second = Child::start({"sh", "-c", "cd \"$1\" && exec \"$0\" handed.bmp", test::programPath(),
                               (home / "in").string()},
                              home);
  EXPECT_EQ(second.wait(10s), std::optional<int>(0)) << logs(home);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  silent.reset();
  ASSERT_EQ(focusWindow("Velmora BMP to JPG", home), 0) << logs(home);
  ASSERT_NO_FATAL_FAILURE(convertAndExit(home));
  EXPECT_EQ(app.wait(20s), std::optional<int>(0)) << logs(home);
  EXPECT_TRUE(fs::exists(home / "in" / "handed.jpg")) << logs(home);
}

// The helper program of the desktop tests (a drag source, a clipboard reader).
std::string desktopHelper() { return test::buildDir() + "/tarvex_desktop_helper"; }

// Drags `path` from the helper's window onto the main window and drops it
// there, as a file manager would.
void dropOnTheWindow(const fs::path& path, const TempDir& home) {
  fs::remove(home / ".tarvex_desktop_helper.log");
  Child source = Child::start({desktopHelper(), "drag", path.string()}, home);
  ASSERT_EQ(runTool({"sh", "-c", "timeout 20 xdotool search --sync --onlyvisible --name '^drag source$'"}, home), 0)
      << logs(home);
  const std::string shell =
      toolOutput("xdotool search --onlyvisible --name 'Velmora BMP to JPG' getwindowgeometry --shell", home);
  auto value = [&](const std::string& name) {
    const size_t at = shell.find(name + "=");
    return at == std::string::npos ? 0 : std::atoi(shell.c_str() + at + name.size() + 1);
  };
  const std::string target = std::to_string(value("X") + 150) + " " + std::to_string(value("Y") + 150);
  ASSERT_EQ(runTool({"sh", "-c", "xdotool mousemove 800 550 mousedown 1 sleep 0.3 mousemove 780 540 sleep 0.3 "
                                 "mousemove " + target + " sleep 0.5 mousemove_relative 5 5 sleep 0.5 mouseup 1"},
                    home),
            0);
  EXPECT_EQ(source.wait(20s), std::optional<int>(0)) << logs(home);
  EXPECT_EQ(test::readFile(home / ".tarvex_desktop_helper.log"), "dropped\n");
}

// The progress window's details, copied as a user copies them: Details
// opens them with the keyboard in them, Ctrl+A, Ctrl+C.
std::string copiedDetails(const TempDir& home) {
  runTool({"xdotool", "key", "Tab", "space"}, home);
  std::this_thread::sleep_for(300ms);
  runTool({"xdotool", "key", "ctrl+a", "ctrl+c"}, home);
  std::this_thread::sleep_for(300ms);
  return toolOutput("'" + desktopHelper() + "' clipboard", home);
}

// A tree of 40 bitmaps in three levels, one of them damaged, dropped on the
// window as a folder: every other one converted into the mirrored tree; a
// second run with Skip writes nothing and lists the damaged one again.
TEST_F(DesktopUnderX, DroppedFolderConvertsItsTreeAndSkipsOnTheRerun) {
  if (!fs::exists(desktopHelper())) GTEST_SKIP() << "the helper is built with the window tests";
  const fs::path photos = home / "photos";
  std::vector<fs::path> bitmaps;
  for (const char* level : {"", "2025/", "2025/summer/"})
    for (int i = 0; i < (std::string(level).empty() ? 14 : 13); ++i)
      bitmaps.push_back(fs::path(std::string(level) + "p" + std::to_string(i) + ".bmp"));
  ASSERT_EQ(bitmaps.size(), 40u);
  for (size_t i = 0; i < bitmaps.size(); ++i) {
    fs::create_directories((photos / bitmaps[i]).parent_path());
    test::BmpSpec spec;
    spec.width = 16 + static_cast<int>(i);
    spec.height = 12;
    test::writeBmp(photos / bitmaps[i], spec);
  }
  const fs::path damaged = photos / "2025/summer/p5.bmp";
  test::writeFile(damaged, "BM but nothing of a bitmap follows");
  fs::create_directories(home / "out");

  for (const bool rerun : {false, true}) {
    if (rerun) {
      // Skip an output that exists, as chosen on the Advanced page.
      std::string ini = test::readFile(home / "config" / "Velmora" / "tarvex" / "config.ini");
      const size_t at = ini.find("Exists = 0");
      ASSERT_NE(at, std::string::npos) << ini;
      ini.replace(at, 10, "Exists = 1");
      test::writeFile(home / "config" / "Velmora" / "tarvex" / "config.ini", ini);
    }
    Child app = Child::start({test::programPath()}, home);
    ASSERT_EQ(focusWindow("Velmora BMP to JPG", home), 0) << logs(home);
    dropOnTheWindow(photos, home);
    ASSERT_EQ(focusWindow("Velmora BMP to JPG", home), 0) << logs(home);
    // The drop proposed the folder itself; the outputs go elsewhere here.
    ASSERT_EQ(runTool({"xdotool", "key", "Tab", "Tab", "ctrl+a"}, home), 0);
    ASSERT_EQ(runTool({"xdotool", "type", "--delay", "2", (home / "out").string()}, home), 0);
    ASSERT_EQ(runTool({"xdotool", "key", "F5"}, home), 0);
    ASSERT_EQ(focusWindow("^Conversion complete \\(40/40\\)$", home), 0) << logs(home);
    const std::string details = copiedDetails(home);
    EXPECT_EQ(details.substr(0, damaged.string().size() + 2), damaged.string() + ": ") << details;
    EXPECT_GT(details.size(), damaged.string().size() + 2) << "no reason: " << details;
    EXPECT_EQ(details.find('\n'), std::string::npos) << details;
    ASSERT_EQ(runTool({"xdotool", "key", "Escape"}, home), 0);
    ASSERT_TRUE(windowGone("Conversion complete", home)) << logs(home);
    ASSERT_EQ(focusWindow("Velmora BMP to JPG", home), 0) << logs(home);
    ASSERT_EQ(runTool({"xdotool", "key", "alt+x"}, home), 0);
    EXPECT_EQ(app.wait(20s), std::optional<int>(0)) << logs(home);

    FreeImage_Initialise();
    for (size_t i = 0; i < bitmaps.size(); ++i) {
      fs::path jpeg = home / "out" / bitmaps[i];
      jpeg.replace_extension(".jpg");
      if (photos / bitmaps[i] == damaged) {
        EXPECT_FALSE(fs::exists(jpeg));
        continue;
      }
      FIBITMAP* image = FreeImage_Load(FIF_JPEG, jpeg.c_str());
      ASSERT_NE(image, nullptr) << jpeg;
      EXPECT_EQ(FreeImage_GetWidth(image), 16u + i) << jpeg;
      FreeImage_Unload(image);
      // The rerun leaves every output as the first run wrote it.
      if (!rerun) fs::last_write_time(jpeg, fs::file_time_type::clock::now() - 1h);
      else EXPECT_LT(fs::last_write_time(jpeg), fs::file_time_type::clock::now() - 30min) << jpeg;
    }
  }
}

// Alt+F F (Add Input Folder...) photos/2023, then photos/2024: the output
// folder the program proposed follows the input, so F5 writes the second
// tree into itself and nothing into the first.
TEST_F(DesktopUnderX, AddedFolderAfterAnotherTakesItsOwnOutputFolder) {
  const fs::path photos = home / "photos";
  for (const char* bitmap : {"2023/a.bmp", "2023/scans/b.bmp", "2024/c.bmp", "2024/scans/d.bmp"}) {
    fs::create_directories((photos / bitmap).parent_path());
    test::writeBmp(photos / bitmap, {});
  }
  Child app = Child::start({test::programPath()}, home);
  for (const char* year : {"2023", "2024"}) {
    ASSERT_EQ(focusWindow("Velmora BMP to JPG", home), 0) << logs(home);
    ASSERT_EQ(runTool({"xdotool", "key", "alt+f"}, home), 0);
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(runTool({"xdotool", "key", "f"}, home), 0);
    ASSERT_EQ(focusWindow("Select Input Folder", home), 0) << logs(home);
    ASSERT_EQ(runTool({"xdotool", "type", "--delay", "2", (photos / year).string()}, home), 0);
    ASSERT_EQ(runTool({"xdotool", "key", "Return"}, home), 0);
    ASSERT_TRUE(windowGone("Select Input Folder", home)) << logs(home);
  }
  // F5 again when no run shows: on a loaded machine the first F5 after the
  // chooser closed has been seen to go nowhere. A second F5 during a run
  // reaches only the progress window, which takes no F5.
  bool ran = false;
  for (int attempt = 0; attempt < 3 && !ran; ++attempt) {
    ASSERT_EQ(focusWindow("Velmora BMP to JPG", home), 0) << logs(home);
    ASSERT_EQ(runTool({"xdotool", "key", "F5"}, home), 0);
    ran = runTool({"sh", "-c", "timeout 8 xdotool search --sync --onlyvisible --name 'Conversion complete' windowfocus --sync"},
                  home) == 0;
  }
  if (!ran) runTool({"sh", "-c", "xdotool search --onlyvisible --name . getwindowname %@"}, home);
  ASSERT_TRUE(ran) << "the windows that show: " << logs(home);
  ASSERT_EQ(runTool({"xdotool", "key", "Return"}, home), 0) << logs(home);
  ASSERT_EQ(focusWindow("Velmora BMP to JPG", home), 0) << logs(home);
  ASSERT_EQ(runTool({"xdotool", "key", "alt+x"}, home), 0) << logs(home);
  EXPECT_EQ(app.wait(20s), std::optional<int>(0)) << logs(home);
  EXPECT_TRUE(fs::exists(photos / "2024/c.jpg") && fs::exists(photos / "2024/scans/d.jpg")) << logs(home);
  for (const auto& entry : fs::recursive_directory_iterator(photos / "2023"))
    EXPECT_NE(entry.path().extension(), ".jpg") << entry.path();
}

// Alt+F opens the File menu, whose E_xit ends the program.
TEST_F(DesktopUnderX, AltLettersOpenMenusAndRunItems) {
  Child app = Child::start({test::programPath()}, home);
  ASSERT_EQ(focusWindow("Velmora BMP to JPG", home), 0) << logs(home);
  ASSERT_EQ(runTool({"xdotool", "key", "alt+f"}, home), 0);
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(runTool({"xdotool", "key", "x"}, home), 0);
  EXPECT_EQ(app.wait(20s), std::optional<int>(0)) << logs(home);
}

// The search window's warning hands the focus back to the search window:
// Escape then closes it, and the main window takes keys again.
TEST_F(DesktopUnderX, EscapeClosesTheSearchAfterItsWarning) {
  Child app = Child::start({test::programPath()}, home);
  ASSERT_EQ(focusWindow("Velmora BMP to JPG", home), 0) << logs(home);
  ASSERT_EQ(runTool({"xdotool", "key", "alt+c"}, home), 0);
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(runTool({"xdotool", "key", "f"}, home), 0);
  ASSERT_EQ(focusWindow("Find a File Converter", home), 0) << logs(home);
  ASSERT_EQ(runTool({"xdotool", "key", "Return"}, home), 0);
  ASSERT_EQ(runTool({"sh", "-c", "timeout 20 xdotool search --sync --onlyvisible --name '^Warning$'"}, home), 0)
      << logs(home);
  ASSERT_EQ(runTool({"xdotool", "key", "Return"}, home), 0);
  ASSERT_TRUE(windowGone("^Warning$", home));
  ASSERT_EQ(runTool({"xdotool", "key", "Escape"}, home), 0);
  EXPECT_TRUE(windowGone("Find a File Converter", home)) << logs(home);
  ASSERT_EQ(focusWindow("Velmora BMP to JPG", home), 0) << logs(home);
  ASSERT_EQ(runTool({"xdotool", "key", "alt+x"}, home), 0);
  EXPECT_EQ(app.wait(20s), std::optional<int>(0)) << logs(home);
}

}  // namespace
}  // namespace tarvex
