// The socket through which a second start hands its files to the open
// window: what goes over, who may use it, and what is refused.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/instance_handover.h"
#include "support/program.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;
using namespace std::chrono_literals;

constexpr const char* kLockName = "Handover Test 1.0";

// The address of the window's socket (in a runtime folder short enough).
sockaddr_un socketAddress() {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  handoverSocketPath(kLockName).copy(address.sun_path, sizeof(address.sun_path) - 1);
  return address;
}

// A client of the socket: connected (non-blocking) when the listener had room.
struct Client {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
  Client() {
    const sockaddr_un address = socketAddress();
    connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~Client() { close(fd); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // True once the window answered or let the connection go.
  bool answered() const {
    pollfd waiting{fd, POLLIN, 0};
    return poll(&waiting, 1, 0) == 1;
  }
  bool connected = false;
};

// XDG_RUNTIME_DIR in a folder of the test's own (optionally a deep one),
// and the window's inbox there.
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
    inbox_.reset();
    if (oldRuntime_) setenv("XDG_RUNTIME_DIR", oldRuntime_->c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
  }

  void listen() {
    inbox_ = std::make_unique<HandoverInbox>(kLockName);
    ASSERT_TRUE(inbox_->listening());
  }

  // Serves the inbox as the window's event loop does, until `done` (or a
  // bound only a fault reaches); the lists it took.
  template <class Done>
  std::vector<Paths> serve(Done done) {
    std::vector<Paths> taken;
    for (int round = 0; round < 1000 && !done(); ++round) {
      pollfd waiting{inbox_->descriptor(), POLLIN, 0};
      poll(&waiting, 1, 10);
      for (Paths& list : inbox_->take()) taken.push_back(std::move(list));
    }
    return taken;
  }

  // What a second start handing `sent` over gets taken, and whether it was
  // told so.
  std::vector<Paths> handOver(const Paths& sent, bool& handed) {
    auto sending = std::async(std::launch::async, [&] { return handPathsToOpenWindow(kLockName, sent); });
    std::vector<Paths> taken = serve([&] { return sending.wait_for(0s) == std::future_status::ready; });
    handed = sending.get();
    return taken;
  }

  // What the inbox took from `bytes` sent as they are by a client.
  std::vector<Paths> receiveRaw(const std::string& bytes) {
    Client client;
    EXPECT_TRUE(client.connected);
    auto sender = std::async(std::launch::async, [&] {
      pollfd writable{client.fd, POLLOUT, 0};
      for (std::string_view rest = bytes; !rest.empty() && poll(&writable, 1, 5000) == 1;) {
        const ssize_t sent = send(client.fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent > 0) rest.remove_prefix(static_cast<std::size_t>(sent));
      }
      shutdown(client.fd, SHUT_WR);
    });
    std::vector<Paths> taken = serve([&] { return client.answered(); });
    sender.wait();
    return taken;
  }

  test::TempDir dir_;
  std::unique_ptr<HandoverInbox> inbox_;
  std::optional<std::string> oldRuntime_;
};

TEST_F(HandoverTest, PathsArriveAsSentOverAnOwnerOnlySocket) {
  listen();
  struct stat entry {};
  ASSERT_EQ(lstat(handoverSocketPath(kLockName).c_str(), &entry), 0);
  EXPECT_TRUE(S_ISSOCK(entry.st_mode));
  EXPECT_EQ(entry.st_mode & 0777, 0600u);
  const Paths sent = {"/photos/a b.bmp", "/photos/line\nbreak.bmp", "/x/\xC3\xA9t\xC3\xA9.dib"};
  bool handed = false;
  EXPECT_EQ(handOver(sent, handed), std::vector<Paths>{sent});
  EXPECT_TRUE(handed);
  inbox_.reset();
  EXPECT_FALSE(fs::exists(handoverSocketPath(kLockName)));
}

// A runtime folder too deep for a socket address still works.
TEST_F(HandoverTest, DeepRuntimeFolderWorks) {
  fs::path deep = dir_.path();
  for (int i = 0; i < 6; ++i) deep /= std::string(30, 'd');
  useRuntimeFolder(deep);
  ASSERT_GT(handoverSocketPath(kLockName).size(), sizeof(sockaddr_un::sun_path));
  listen();
  bool handed = false;
  EXPECT_EQ(handOver({"/in/deep.bmp"}, handed), std::vector<Paths>{{"/in/deep.bmp"}});
  EXPECT_TRUE(handed);
}

// A socket left by a copy that ended is replaced by the next window's.
TEST_F(HandoverTest, StaleSocketIsReplaced) {
  const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un address = socketAddress();
  ASSERT_EQ(bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  close(stale);  // the socket file stays, as after a crash
  listen();
  bool handed = false;
  EXPECT_EQ(handOver({"/in/a.bmp"}, handed), std::vector<Paths>{{"/in/a.bmp"}});
  EXPECT_TRUE(handed);
}

// Clients that connect and send nothing, more than the listener's queue
// and the connections held at once: a real second start still gets its
// list through, and a silent client is let go once its time is up.
TEST_F(HandoverTest, SilentClientsNeverKeepAListOut) {
  listen();
  std::vector<std::unique_ptr<Client>> silent;
  for (int i = 0; i < 40; ++i) {
    silent.push_back(std::make_unique<Client>());
    ASSERT_TRUE(silent.back()->connected) << i;
  }
  bool handed = false;
  EXPECT_EQ(handOver({"/in/real.bmp"}, handed), std::vector<Paths>{{"/in/real.bmp"}});
  EXPECT_TRUE(handed);
  EXPECT_EQ(serve([&] { return silent.back()->answered(); }), std::vector<Paths>{});
  char byte = 0;
  EXPECT_EQ(recv(silent.back()->fd, &byte, 1, 0), 0) << "closed without an answer";
}

// A socket whose owner never answers (a window that hangs, a queue kept
// full) takes nothing: the second start is told so.
TEST_F(HandoverTest, AListNobodyAnswersIsNotHandedOver) {
  const int mute = socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un address = socketAddress();
  ASSERT_EQ(bind(mute, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(mute, 1), 0);
  EXPECT_FALSE(handPathsToOpenWindow(kLockName, {"/in/a.bmp"}));
  close(mute);
}

struct RefusedCase {
  const char* name;
  std::string bytes;
};

class RefusedMessageTest : public HandoverTest, public ::testing::WithParamInterface<RefusedCase> {};

// Anything but a short list of absolute, NUL-ended paths is dropped whole.
TEST_P(RefusedMessageTest, IsDroppedWhole) {
  listen();
  EXPECT_EQ(receiveRaw(GetParam().bytes), std::vector<Paths>{});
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
  const std::vector<Paths> got = receiveRaw(bytes);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].size(), kMaxHandedPaths);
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
