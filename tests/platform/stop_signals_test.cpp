#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/stop_signals.h"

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
  EXPECT_EQ(StopSignals::signalNumber(), number);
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

}  // namespace
}  // namespace tarvex
