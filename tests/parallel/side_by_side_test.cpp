#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/formats.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "engine/run/bulk_run.h"
#include "engine/drawing/draw_module.h"
#include "engine/pipeline.h"
#include "engine/run/run.h"
#include "engine/run/run_plan.h"
#include "engine/run/worker.h"
#include "support/bmp_fixture.h"
#include "support/fresh_run.h"
#include "support/program.h"
#include "persist/session.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 12;

// What a conversion gave: the job as it came back and the bytes it wrote.
struct Outcome {
  FileJob job;
  std::string bytes;
};

Outcome convertOnce(const RunPlan& plan, const FileJob& job) {
  FileJob done = convertFile(plan, job);
  std::string bytes = done.converted ? test::readFile(done.outputPath) : std::string();
  return {std::move(done), std::move(bytes)};
}

bool sameOutcome(const Outcome& a, const Outcome& b) {
  return a.job.converted == b.job.converted && a.job.outputPath == b.job.outputPath &&
         a.job.failureReason == b.job.failureReason && a.job.inputDepth == b.job.inputDepth &&
         a.job.targetDepth == b.job.targetDepth && a.job.nameWidth == b.job.nameWidth &&
         a.job.nameHeight == b.job.nameHeight && a.bytes == b.bytes;
}

test::BmpSpec spec(int width, int height, int bitCount) {
  test::BmpSpec s;
  s.width = width;
  s.height = height;
  s.bitCount = bitCount;
  return s;
}

// `count` bitmaps of growing sizes in `folder`, a third of them with a palette.
InputList writeList(const fs::path& folder, int count) {
  InputList inputs;
  fs::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    const fs::path path = folder / ("p" + std::to_string(i) + ".bmp");
    test::writeBmp(path, spec(20 + 7 * i, 30 + 3 * i, i % 3 ? 24 : 8));
    inputs[path.string()] = "";
  }
  return inputs;
}

// What a run of `plan` on `jobs` workers writes into its output folder `out`:
// each file's name and bytes.
std::map<std::string, std::string> runInto(RunPlan plan, unsigned jobs, const fs::path& out) {
  BulkOptions options;
  options.jobs = jobs;
  BulkRun bulk(std::move(plan), options);
  EXPECT_EQ(bulk.run({}).converted, 12);
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(out)) files[entry.path().filename().string()] = test::readFile(entry.path());
  return files;
}

// Every stage that needs no drawing is on, and the name shows every value of the job.
void chooseBusySettings(ConversionSettings& s) {
  s.doImageRotation = 1;
  s.imageRotation = 90;
  s.doImageResize = 1;
  s.imageWidth = 150;
  s.imageHeight = 50;
  s.imageWidthUnit = s.imageHeightUnit = 1;  // percent
  s.doImageFlipHorizontal = 1;
  s.doImageColorCorrection = 1;
  s.imageBrightness = 20;
  s.imageContrast = -10;
  s.imageGamma = 1.3f;
  s.filenameMask = "%filename%-%n%-%rnd%-%width%x%height%-%bpp%.%ext%";
}

// The drawing stages on top: a frame and a text watermark with the job's values.
void chooseDrawingSettings(ConversionSettings& s) {
  chooseBusySettings(s);
  s.doFrame = 1;
  s.solidLeft = s.solidRight = s.solidTop = s.solidBottom = 3;
  s.solidLeftColor = s.solidRightColor = s.solidTopColor = s.solidBottomColor = "FF0000";
  s.solidOpacity = 200;
  s.doWatermark = 1;
  s.text = "%filename% %n% %width%";
  s.font = "Liberation Sans";
  s.fontSize = 9;
  s.fontColor = "00FF00";
  s.textOpacity = 255;
  s.backOpacity = 0;
}

struct SideBySideCase {
  const char* name;
  void (*choose)(ConversionSettings&);
};

const SideBySideCase kSideBySideCases[] = {{"Stages", chooseBusySettings}, {"Drawing", chooseDrawingSettings}};

class SideBySide : public ::testing::TestWithParam<SideBySideCase> {
 protected:
  void SetUp() override {
    test::startFreshRun();
    GetParam().choose(settings());
  }
};

// Two threads convert their own files again and again, each with its own job
// under one plan; every time, each file comes out as it did when it was
// converted alone: the same job values, the same failure, the same bytes.
TEST_P(SideBySide, TwoJobsOnTwoThreadsGiveWhatEachGivesAlone) {
  if (settings().watermarkType() == WatermarkType::Text) {
    ASSERT_NE(makeWatermarkFont(settings()), nullptr) << drawModuleProblem();
  }
  test::TempDir dir;
  fs::create_directories(dir / "out");
  const fs::path colour = dir / "colour.bmp", palette = dir / "palette.bmp", damaged = dir / "damaged.bmp";
  test::writeBmp(colour, spec(37, 21, 24));
  test::writeBmp(palette, spec(16, 40, 8));
  const std::string whole = test::makeBmp(spec(30, 30, 24));
  test::writeFile(damaged, whole.substr(0, whole.size() / 2));
  const RunPlan plan = test::planOf(settings(), "jpg", (dir / "out").string() + "/");

  std::vector<FileJob> jobs;
  for (const fs::path& path : {colour, palette, damaged}) {
    FileJob job;
    job.inputPath = path.string();
    job.place = job.fileCounter = static_cast<int>(jobs.size()) + 1;
    job.randomNumber = 100 * job.place;
    jobs.push_back(job);
  }
  std::vector<Outcome> alone;
  for (const FileJob& job : jobs) alone.push_back(convertOnce(plan, job));
  ASSERT_TRUE(alone[0].job.converted && alone[1].job.converted);
  EXPECT_NE(alone[0].job.inputDepth, alone[1].job.inputDepth);
  EXPECT_EQ(alone[0].job.outputPath, (dir / "out" / "colour-00001-00100-32x18-24.jpg").string());
  ASSERT_FALSE(alone[2].job.converted);
  EXPECT_FALSE(alone[2].job.failureReason.empty());

  auto convertAgain = [&](std::vector<size_t> mine, int& differences) {
    for (int round = 0; round < kRounds; ++round)
      for (size_t i : mine) differences += !sameOutcome(convertOnce(plan, jobs[i]), alone[i]);
  };
  int firstDifferences = 0, secondDifferences = 0;
  std::thread first(convertAgain, std::vector<size_t>{0, 2}, std::ref(firstDifferences));
  std::thread second(convertAgain, std::vector<size_t>{1}, std::ref(secondDifferences));
  first.join();
  second.join();
  EXPECT_EQ(firstDifferences, 0);
  EXPECT_EQ(secondDifferences, 0);
}

// A pool of workers over one list gives every file the bytes one worker
// gives it: "%n%" is the file's place, whatever the order files finish in.
TEST_P(SideBySide, APoolOfWorkersGivesTheBytesOfOne) {
  if (settings().watermarkType() == WatermarkType::Text) {
    ASSERT_NE(makeWatermarkFont(settings()), nullptr) << drawModuleProblem();
  }
  settings().filenameMask = "%filename%-%n%-%width%x%height%-%bpp%.%ext%";
  test::TempDir dir;
  const InputList inputs = writeList(dir / "in", 12);
  std::map<std::string, std::string> outputs[2];
  for (int run = 0; run < 2; ++run) {
    const fs::path out = dir / ("out" + std::to_string(run));
    fs::create_directories(out);
    outputs[run] = runInto(test::planOf(settings(), "jpg", out.string() + "/", inputs), run == 0 ? 1 : 4, out);
  }
  EXPECT_EQ(outputs[0].size(), 12u);
  EXPECT_EQ(outputs[1], outputs[0]);
}

INSTANTIATE_TEST_SUITE_P(Runs, SideBySide, ::testing::ValuesIn(kSideBySideCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A run that draws makes its picture watermark once, on a thread of its own
// beside the first reads, and its workers all draw that one picture: each
// file gets the bytes that a run drawing its own picture for every file gives.
TEST(SideBySidePicture, WorkersDrawTheRunsOnePicture) {
  test::startFreshRun();
  test::TempDir dir;
  test::writeBmp(dir / "mark.bmp", spec(23, 17, 24));
  ConversionSettings s = settings();
  s.doWatermark = 2;
  s.image = (dir / "mark.bmp").string();
  s.imageOpacity = 150;
  s.imageRotation = 30;
  s.imagePosition = 4;
  const InputList inputs = writeList(dir / "in", 12);
  std::map<std::string, std::string> outputs[2];
  for (int run = 0; run < 2; ++run) {
    const fs::path out = dir / ("out" + std::to_string(run));
    fs::create_directories(out);
    RunRequest request;
    request.settings = s;
    request.formatKey = "jpg";
    request.outputFolder = out.string();
    request.inputs = inputs;
    request.needsDrawing = run == 1;  // the run's one picture, or each file's own
    PlannedRun planned = planRun(request);
    ASSERT_TRUE(planned.ready());
    ASSERT_EQ(planned.plan.watermarkPicture != nullptr, run == 1);
    outputs[run] = runInto(std::move(planned.plan), run == 0 ? 1 : 4, out);
  }
  EXPECT_EQ(outputs[0].size(), 12u);
  EXPECT_EQ(outputs[1], outputs[0]);
}

// Two runs of one process at once, each with its own settings, pause gate
// and naming values (a preview beside a conversion): while one is held at
// its gate the other converts its whole list, and each writes the bytes it
// writes alone.
TEST(TwoRuns, EachGivesTheBytesItGivesAlone) {
  test::startFreshRun();
  ConversionSettings busy = settings(), drawing = settings();
  chooseBusySettings(busy);
  chooseDrawingSettings(drawing);
  drawing.jpgQuality = 40;
  busy.filenameMask = drawing.filenameMask = "%filename%-%n%-%width%x%height%-%bpp%.%ext%";
  test::TempDir dir;
  const InputList inputs = writeList(dir / "in", 6);
  struct Side {
    const ConversionSettings& settings;
    PauseGate gate;
    std::map<std::string, std::string> outputs[2];  // alone, together
  };
  Side sides[2] = {{busy, {}, {}}, {drawing, {}, {}}};
  auto convert = [&](Side& side, int round, int index) {
    const fs::path out = dir / ("out" + std::to_string(index) + "-" + std::to_string(round));
    fs::create_directories(out);
    BulkOptions options;
    options.jobs = 2;
    options.pauseGate = &side.gate;
    BulkRun bulk(test::planOf(side.settings, "jpg", out.string() + "/", inputs, {5, 77}), options);
    EXPECT_EQ(bulk.run({}).converted, 6) << index;
    for (const auto& entry : fs::directory_iterator(out))
      side.outputs[round][entry.path().filename().string()] = test::readFile(entry.path());
  };
  convert(sides[0], 0, 0);
  convert(sides[1], 0, 1);
  sides[0].gate.suspend();
  std::thread held([&] { convert(sides[0], 1, 0); });
  while (!sides[0].gate.waiting()) std::this_thread::yield();
  convert(sides[1], 1, 1);  // the other run goes on past the held one
  EXPECT_TRUE(sides[0].gate.waiting());
  sides[0].gate.resume();
  held.join();
  for (const Side& side : sides) {
    EXPECT_EQ(side.outputs[0].size(), 6u);
    EXPECT_TRUE(side.outputs[1] == side.outputs[0]);
  }
  EXPECT_NE(sides[0].outputs[0], sides[1].outputs[0]) << "the two settings give other files";
}

// Two runs at once whose pictures are large enough for bands and strips:
// each run's bands and strips go on its own threads beside the other's, and
// each writes the bytes it writes alone.
TEST(TwoRuns, BandsOfBothAtOnceGiveTheBytesOfEachAlone) {
  test::startFreshRun();
  setenv("TARVEX_THREADS", "3", 1);  // helpers join on a busy machine too
  ConversionSettings turning = settings(), progressive = settings();
  chooseBusySettings(turning);
  turning.filenameMask = "%filename%-%n%-%width%x%height%-%bpp%.%ext%";
  progressive.doImageGreyscale = 1;
  progressive.jpgSaveAs = 3;  // the strips' progressive coding
  test::TempDir dir;
  fs::create_directories(dir / "in");
  InputList inputs;
  for (int i = 0; i < 2; ++i) {
    const fs::path path = dir / "in" / ("large" + std::to_string(i) + ".bmp");
    test::writeNoiseBmp(path, 1100 + 31 * i, 1000);
    inputs[path.string()] = "";
  }
  auto convert = [&](const ConversionSettings& s, const std::string& name) {
    const fs::path out = dir / name;
    fs::create_directories(out);
    BulkRun bulk(test::planOf(s, "jpg", out.string() + "/", inputs), BulkOptions{});
    EXPECT_EQ(bulk.run({}).converted, 2) << name;
    std::map<std::string, std::string> outputs;
    for (const auto& entry : fs::directory_iterator(out)) outputs[entry.path().filename().string()] = test::readFile(entry.path());
    return outputs;
  };
  const auto turnedAlone = convert(turning, "turned-alone"), greyAlone = convert(progressive, "grey-alone");
  std::map<std::string, std::string> turnedTogether, greyTogether;
  std::thread other([&] { greyTogether = convert(progressive, "grey-together"); });
  turnedTogether = convert(turning, "turned-together");
  other.join();
  unsetenv("TARVEX_THREADS");
  EXPECT_EQ(turnedAlone.size(), 2u);
  EXPECT_TRUE(turnedTogether == turnedAlone);
  EXPECT_TRUE(greyTogether == greyAlone);
  EXPECT_NE(turnedAlone, greyAlone);
}

}  // namespace
}  // namespace tarvex
