#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/run/memory_budget.h"

namespace tarvex {
namespace {

TEST(MemoryBudget, SizesOfMaxMemory) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> bytes;
  };
  for (const Case& c : {Case{"1000", 1000}, Case{"64K", 64 << 10}, Case{"512m", 512ll << 20}, Case{"2G", 2ll << 30},
                        Case{"0", std::nullopt}, Case{"0G", std::nullopt}, Case{"-1G", std::nullopt},
                        Case{"G", std::nullopt}, Case{"", std::nullopt}, Case{"1.5G", std::nullopt},
                        Case{"2T", std::nullopt}, Case{"2 G", std::nullopt}, Case{"4294967296G", std::int64_t{1} << 62}, Case{"4294967297G", std::nullopt}})
    EXPECT_EQ(parseMemorySize(c.text), c.bytes) << c.text;
}

TEST(MemoryBudget, HalfOfWhatIsAvailable) {
  EXPECT_EQ(defaultMemoryBudget(8ll << 30, 1 << 30), 4ll << 30);
  EXPECT_EQ(defaultMemoryBudget(std::nullopt, 1 << 30), 1 << 30);
  EXPECT_EQ(defaultMemoryBudget(0, 1 << 30), 1 << 30);
}

TEST(MemoryBudget, TheWarningOfAFileOverTheBudgetGivesBothSizesRoundedUp) {
  EXPECT_EQ(overBudgetWarning("/in/a.bmp", 354'000'000, 100 << 20),
            "/in/a.bmp needs about 338 MiB, more than the memory budget of 100 MiB (--max-memory): it is converted "
            "alone");
  EXPECT_EQ(overBudgetWarning("b.bmp", (1 << 20) + 1, 1000),
            "b.bmp needs about 2 MiB, more than the memory budget of 1 KiB (--max-memory): it is converted alone");
}

// Waits, without any clock, until `count` callers wait at the gate.
void untilWaiting(const AdmissionGate& gate, int count) {
  while (gate.waitingFiles() < count) std::this_thread::yield();
}

TEST(AdmissionGate, FilesStartWhileTheyFitTheBudget) {
  AdmissionGate gate(100);
  ASSERT_TRUE(gate.admit(60));
  ASSERT_TRUE(gate.admit(40));
  std::atomic<bool> admitted{false};
  std::thread third([&] { admitted = gate.admit(30); });
  untilWaiting(gate, 1);
  EXPECT_FALSE(admitted) << "60 + 40 + 30 is over the budget";
  gate.release(60);
  third.join();
  EXPECT_TRUE(admitted);
  EXPECT_EQ(gate.runningBytes(), 70);
  EXPECT_EQ(gate.runningFiles(), 2);
}

TEST(AdmissionGate, AFileOverTheBudgetRunsAlone) {
  AdmissionGate gate(100);
  ASSERT_TRUE(gate.admit(10));
  std::atomic<bool> big{false};
  std::thread bigFile([&] { big = gate.admit(500); });
  untilWaiting(gate, 1);
  EXPECT_FALSE(big);
  gate.release(10);
  bigFile.join();
  EXPECT_TRUE(big);
  // Nothing starts beside it, however small.
  std::atomic<bool> small{false};
  std::thread smallFile([&] { small = gate.admit(1); });
  untilWaiting(gate, 1);
  EXPECT_FALSE(small);
  gate.release(500);
  smallFile.join();
  EXPECT_TRUE(small);
}

TEST(AdmissionGate, SmallFilesDoNotPassABigOneWaitingBeforeThem) {
  AdmissionGate gate(100);
  ASSERT_TRUE(gate.admit(50));
  std::atomic<bool> bigIn{false}, smallIn{false};
  std::thread big([&] { bigIn = gate.admit(80); });
  untilWaiting(gate, 1);
  // 50 + 30 would fit now, but the small file asked after the big one.
  std::thread small([&] { smallIn = gate.admit(30); });
  untilWaiting(gate, 2);
  EXPECT_FALSE(bigIn);
  EXPECT_FALSE(smallIn);
  gate.release(50);
  big.join();
  EXPECT_TRUE(bigIn);
  // 80 + 30 does not fit: the small file waits for the big one to end.
  untilWaiting(gate, 1);
  EXPECT_FALSE(smallIn);
  gate.release(80);
  small.join();
  EXPECT_TRUE(smallIn);
  gate.release(30);
  EXPECT_EQ(gate.runningFiles(), 0);
}

TEST(AdmissionGate, TheBandThreadsShareIsCountedOnceTheLargest) {
  AdmissionGate gate(100);
  ASSERT_TRUE(gate.admit(50, 20));
  ASSERT_TRUE(gate.admit(40, 10)) << "30 + 30 + the larger share, 20";
  EXPECT_EQ(gate.runningBytes(), 80);
  std::atomic<bool> third{false};
  std::thread file([&] { third = gate.admit(45, 25); });
  untilWaiting(gate, 1);
  EXPECT_FALSE(third) << "30 + 30 + 20 + 25 is over the budget";
  gate.release(50, 20);
  file.join();
  EXPECT_TRUE(third) << "30 + 20 + 25";
  EXPECT_EQ(gate.runningBytes(), 75);
  gate.release(40, 10);
  gate.release(45, 25);
  EXPECT_EQ(gate.runningBytes(), 0);
}

TEST(AdmissionGate, StopWakesTheWaitingAndAdmitsNoMore) {
  AdmissionGate gate(10);
  ASSERT_TRUE(gate.admit(10));
  std::vector<std::thread> waiting;
  std::atomic<int> refused{0};
  for (int i = 0; i < 3; ++i)
    waiting.emplace_back([&] {
      if (!gate.admit(5)) refused += 1;
    });
  untilWaiting(gate, 3);
  gate.stop();
  for (std::thread& t : waiting) t.join();
  EXPECT_EQ(refused, 3);
  EXPECT_FALSE(gate.admit(1));
  gate.release(10);
  EXPECT_EQ(gate.runningFiles(), 0);
}

}  // namespace
}  // namespace tarvex
