#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "platform/replacement_file.h"
#include "platform/stop_signals.h"
#include "support/program.h"

namespace tarvex {
namespace {

// The first signal is a request, seen by the watcher's call back on a
// thread that may take locks; the run goes on.
void expectFirstSignalAsksToStop(int number) {
  std::mutex lock;
  std::condition_variable called;
  bool stopped = false;
  StopSignals signals;
  ASSERT_TRUE(signals.install([&] {
    std::lock_guard<std::mutex> guard(lock);
    stopped = true;
    called.notify_all();
  }));
  EXPECT_FALSE(StopSignals::requested());
  raise(number);
  std::unique_lock<std::mutex> guard(lock);
  called.wait(guard, [&] { return stopped; });
  EXPECT_TRUE(StopSignals::requested());
}

TEST(StopSignals, TheFirstSignalAsksTheRunToStop) {
  for (int number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(number);
    expectFirstSignalAsksToStop(number);
  }
}

TEST(StopSignals, OnlyOneSetOfHandlersAtATime) {
  StopSignals first, second;
  ASSERT_TRUE(first.install({}));
  EXPECT_FALSE(second.install({}));
}

TEST(StopSignals, TheOldHandlersComeBackAfterwards) {
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  {
    StopSignals signals;
    ASSERT_TRUE(signals.install({}));
  }
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// A second signal, of either kind, ends the process as that signal would.
void secondSignalEnds(int first, int second) {
  StopSignals signals;
  if (!signals.install({})) _exit(2);
  raise(first);
  while (!StopSignals::requested()) usleep(1000);
  raise(second);
  _exit(0);  // not reached when the second signal ends the process
}

TEST(StopSignalsDeathTest, ASecondSignalEndsAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(secondSignalEnds(SIGINT, SIGINT), ::testing::KilledBySignal(SIGINT), "");
  EXPECT_EXIT(secondSignalEnds(SIGTERM, SIGINT), ::testing::KilledBySignal(SIGINT), "");
  EXPECT_EXIT(secondSignalEnds(SIGINT, SIGTERM), ::testing::KilledBySignal(SIGTERM), "");
}

// What a second signal (or SIGKILL) leaves of a save in progress: the file
// being written has no name until it is complete, so nothing at all.
TEST(StopSignals, AKilledSaveLeavesNoFileBehind) {
  test::TempDir dir;
  const std::string folder = dir.path().string() + "/";
  {
    const int probe = ::open(folder.c_str(), O_TMPFILE | O_RDWR, 0600);
    if (probe < 0) GTEST_SKIP() << "no unnamed files here: a killed save leaves a hidden file for the next to clear";
    ::close(probe);
  }
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    ReplacementFile file;
    if (!file.open(folder + "photo.jpg")) _exit(2);
    std::fputs("half a picture", file.stream());
    std::fflush(file.stream());
    [[maybe_unused]] ssize_t n = write(ready[1], "r", 1);
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
}  // namespace tarvex
