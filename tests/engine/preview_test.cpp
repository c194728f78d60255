// The preview's runs of the stages: they go on while conversions are paused,
// stop when cancelled, and write nothing.
#include "engine/preview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "engine/run/bulk_run.h"
#include "engine/run/run.h"
#include "engine/run/run_plan.h"
#include "persist/session.h"
#include "engine/run/worker.h"
#include "support/bmp_fixture.h"
#include "support/fresh_run.h"
#include "support/program.h"

namespace tarvex {
namespace {

using test::TempDir;

class PreviewTest : public testing::Test {
 protected:
  void SetUp() override {
    test::startFreshRun();
    test::BmpSpec spec;
    spec.width = 300;
    spec.height = 200;
    test::writeBmp(dir_ / "in.bmp", spec);
    input_ = readPreviewInput(preview_, (dir_ / "in.bmp").string(), 6000);
    settings().doImageRotation = 1;
    settings().imageRotation = 90;
  }
  std::vector<std::string> folderFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) names.push_back(entry.path().string());
    return names;
  }
  TempDir dir_;
  tarvex::Run preview_{nullptr, 1};  // the preview's run, its bands on its own thread
  PreviewInput input_;
};

TEST_F(PreviewTest, ProxyKeepsProportionsUnderItsPixels) {
  ASSERT_TRUE(input_.proxy);
  EXPECT_LE(input_.proxy.width() * input_.proxy.height(), 6000);
  EXPECT_NEAR(input_.scale, 0.316, 0.01);
  EXPECT_NEAR(1.0 * input_.proxy.width() / input_.proxy.height(), 1.5, 0.05);
  EXPECT_EQ(input_.job.inputWidth, 300);  // the file's own size
}

// Both runs, while a conversion of the same file waits at its pause gate:
// the preview is a run of its own.
TEST_F(PreviewTest, RunsWhileAConversionIsPaused) {
  const RunPlan plan = planFormat(settings(), "jpg");
  TempDir out;
  PauseGate gate;
  BulkOptions options;
  options.pauseGate = &gate;
  BulkRun conversion(test::planOf(settings(), "jpg", out.path().string() + "/", {{(dir_ / "in.bmp").string(), ""}}),
                     options);
  gate.suspend();
  auto converting = std::async(std::launch::async, [&] { return conversion.run({}); });
  while (!gate.waiting()) std::this_thread::yield();
  auto proxy = std::async(std::launch::async, [&] { return previewOnProxy(preview_, input_, plan); });
  auto full = std::async(std::launch::async, [&] { return previewFullSize(preview_, input_, plan); });
  const bool finished = proxy.wait_for(std::chrono::seconds(30)) == std::future_status::ready &&
                        full.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  EXPECT_TRUE(gate.waiting());
  gate.resume();
  EXPECT_EQ(converting.get().converted, 1);
  ASSERT_TRUE(finished);
  const PreviewOutcome small = proxy.get(), whole = full.get();
  EXPECT_EQ(small.picture.height(), input_.proxy.width());  // turned
  EXPECT_EQ(whole.width, 200);
  EXPECT_EQ(whole.height, 300);
  EXPECT_EQ(whole.depth, 24);
  EXPECT_EQ(whole.fileName, "in.jpg");
  EXPECT_GT(whole.encodedBytes, 100);
  EXPECT_EQ(folderFiles(), std::vector<std::string>{(dir_ / "in.bmp").string()});
}

TEST_F(PreviewTest, CancelledRunGivesNothing) {
  const std::atomic<bool> cancel{true};
  const PreviewOutcome outcome = previewFullSize(preview_, input_, planFormat(settings(), "jpg"), &cancel);
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_FALSE(outcome.picture);
  EXPECT_EQ(outcome.encodedBytes, 0);
}

TEST_F(PreviewTest, UnreadableInputSaysWhy) {
  { std::ofstream(dir_ / "bad.bmp") << "BM?"; }
  const PreviewInput bad = readPreviewInput(preview_, (dir_ / "bad.bmp").string());
  EXPECT_FALSE(bad.full);
  EXPECT_FALSE(bad.failureReason.empty());
  EXPECT_EQ(previewOnProxy(preview_, bad, planFormat(settings(), "jpg")).failureReason, bad.failureReason);
}

}  // namespace
}  // namespace tarvex
