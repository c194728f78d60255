// The socket through which a second start hands its files to the open
// window: what goes over, who may use it, and what is refused.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "platform/instance_handover.h"
#include "support/program.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

constexpr const char* kLockName = "Handover Test 1.0";

// XDG_RUNTIME_DIR in a folder of the test's own (optionally a deep one),
// and a listener there.
class HandoverTest : public ::testing::Test {
 protected:
  void useRuntimeFolder(const fs::path& folder) {
    fs::create_directories(folder);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    oldRuntime_ = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  }
  void SetUp() override { useRuntimeFolder(dir_.path()); }
  void TearDown() override {
    closeHandoverListener(listener_, kLockName);
    if (oldRuntime_) setenv("XDG_RUNTIME_DIR", oldRuntime_->c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
  }

  void listen() {
    listener_ = openHandoverListener(kLockName);
    ASSERT_GE(listener_, 0);
  }

  // What the listener took from the next connection.
  std::optional<Paths> receive() {
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, 5000) != 1) return std::nullopt;
    return receiveHandedPaths(listener_);
  }

  // `bytes` sent as they are by a client of the socket.
  std::optional<Paths> receiveRaw(const std::string& bytes) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = handoverSocketPath(kLockName);
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    auto sender = std::async(std::launch::async, [fd, bytes] {
      (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      shutdown(fd, SHUT_WR);
    });
    std::optional<Paths> got = receive();
    sender.wait();
    close(fd);
    return got;
  }

  test::TempDir dir_;
  int listener_ = -1;
  std::optional<std::string> oldRuntime_;
};

TEST_F(HandoverTest, PathsArriveAsSentOverAnOwnerOnlySocket) {
  listen();
  struct stat entry {};
  ASSERT_EQ(lstat(handoverSocketPath(kLockName).c_str(), &entry), 0);
  EXPECT_TRUE(S_ISSOCK(entry.st_mode));
  EXPECT_EQ(entry.st_mode & 0777, 0600u);
  const Paths sent = {"/photos/a b.bmp", "/photos/line\nbreak.bmp", "/x/\xC3\xA9t\xC3\xA9.dib"};
  auto handed = std::async(std::launch::async, [&] { return handPathsToOpenWindow(kLockName, sent); });
  EXPECT_EQ(receive(), std::optional<Paths>(sent));
  EXPECT_TRUE(handed.get());
}

// A runtime folder too deep for a socket address still works.
TEST_F(HandoverTest, DeepRuntimeFolderWorks) {
  fs::path deep = dir_.path();
  for (int i = 0; i < 6; ++i) deep /= std::string(30, 'd');
  useRuntimeFolder(deep);
  ASSERT_GT(handoverSocketPath(kLockName).size(), sizeof(sockaddr_un::sun_path));
  listen();
  auto handed = std::async(std::launch::async, [] { return handPathsToOpenWindow(kLockName, {"/in/deep.bmp"}); });
  EXPECT_EQ(receive(), std::optional<Paths>(Paths{"/in/deep.bmp"}));
  EXPECT_TRUE(handed.get());
}

// A socket left by a copy that ended is replaced by the next window's.
TEST_F(HandoverTest, StaleSocketIsReplaced) {
  listen();
  const int stale = listener_;
  listener_ = -1;
  close(stale);  // the socket file stays, as after a crash
  ASSERT_TRUE(fs::exists(handoverSocketPath(kLockName)));
  listen();
  auto handed = std::async(std::launch::async, [] { return handPathsToOpenWindow(kLockName, {"/in/a.bmp"}); });
  EXPECT_EQ(receive(), std::optional<Paths>(Paths{"/in/a.bmp"}));
  EXPECT_TRUE(handed.get());
}

struct RefusedCase {
  const char* name;
  std::string bytes;
};

class RefusedMessageTest : public HandoverTest, public ::testing::WithParamInterface<RefusedCase> {};

// Anything but a short list of absolute, NUL-ended paths is dropped whole.
TEST_P(RefusedMessageTest, IsDroppedWhole) {
  listen();
  EXPECT_EQ(receiveRaw(GetParam().bytes), std::nullopt);
}

std::string manyPaths(std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes += "/in/" + std::to_string(i) + ".bmp" + '\0';
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Handover, RefusedMessageTest,
    ::testing::Values(RefusedCase{"Nothing", ""},
                      RefusedCase{"RelativePath", std::string("/in/a.bmp\0photo.bmp\0", 20)},
                      RefusedCase{"NotEndedByNul", "/in/a.bmp"},
                      RefusedCase{"EmptyEntry", std::string("/in/a.bmp\0\0", 11)},
                      RefusedCase{"PathTooLong", "/" + std::string(kMaxHandedPathBytes, 'a') + '\0'},
                      RefusedCase{"TooManyPaths", manyPaths(kMaxHandedPaths + 1)},
                      RefusedCase{"Command", std::string("raise\0", 6)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HandoverTest, TheLongestListIsTaken) {
  listen();
  const std::string bytes = manyPaths(kMaxHandedPaths);
  const std::optional<Paths> got = receiveRaw(bytes);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->size(), kMaxHandedPaths);
}

// Without a window, or with something else planted at the socket's name,
// nothing is sent and the second start goes on.
TEST_F(HandoverTest, NothingIsSentWithoutAWindowsSocket) {
  EXPECT_FALSE(handPathsToOpenWindow(kLockName, {"/in/a.bmp"}));
  test::writeFile(handoverSocketPath(kLockName), "not a socket");
  EXPECT_FALSE(handPathsToOpenWindow(kLockName, {"/in/a.bmp"}));
  EXPECT_FALSE(handPathsToOpenWindow(kLockName, {}));
}

// The files of a start's words: existing files and folders only, made
// absolute.
TEST(FileParameters, AreTheExistingFilesAndFoldersMadeAbsolute) {
  test::TempDir dir;
  test::writeFile(dir / "a.bmp", "x");
  test::writeFile(dir / "-dash.bmp", "x");
  fs::create_directories(dir / "folder");
  const fs::path old = fs::current_path();
  fs::current_path(dir.path());
  const Paths files = fileParameters({"--jpg-quality=50", "a.bmp", "./folder/../a.bmp", "folder", "missing.bmp",
                                      "-dash.bmp", (dir / "a.bmp").string()});
  fs::current_path(old);
  const std::string a = (dir / "a.bmp").string();
  EXPECT_EQ(files, (Paths{a, a, (dir / "folder").string(), a}));
}

}  // namespace
}  // namespace tarvex
