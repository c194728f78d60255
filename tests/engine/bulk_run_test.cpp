// The run of a list: where each input goes, how collisions and existing
// files are met, what a failed file and a stop leave, what the naming
// counters and time stamps say afterwards, and the pause gate.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "core/run_state.h"
#include "core/settings.h"
#include "engine/run/bulk_run.h"
#include "platform/replacement_file.h"
#include "engine/run/run_plan.h"
#include "engine/run/worker.h"
#include "platform/date.h"
#include "platform/file_times.h"
#include "support/bmp_fixture.h"
#include "engine/run/run.h"
#include "support/fresh_run.h"
#include "support/program.h"
#include "test_images.h"
#include "persist/session.h"

namespace tarvex {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

class BulkRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::startFreshRun();
    fs::create_directories(in);
    fs::create_directories(out);
  }
  void TearDown() override { gate.resume(); }

  std::string add(const std::string& name, int width = 8, int height = 6) {
    test::BmpSpec spec;
    spec.width = width;
    spec.height = height;
    test::writeBmp(in / name, spec);
    inputs[(in / name).string()] = "";
    return (in / name).string();
  }

  std::string addFile(const std::string& name, const std::string& bytes) {
    test::writeFile(in / name, bytes);
    inputs[(in / name).string()] = "";
    return (in / name).string();
  }

  RunPlan plan() const { return test::planOf(settings(), "jpg", out.string() + "/", inputs, naming); }

  // Runs `bulk` and gathers the outcomes by input.
  struct Outcome {
    FileStatus status;
    std::string output;
    std::string reason;
    std::vector<std::string> warnings;
  };
  std::map<std::string, Outcome> runAll(BulkRun& bulk, BulkEvents events = {}) {
    std::map<std::string, Outcome> outcomes;
    events.finished = [&](const FileOutcome& o) {
      outcomes[o.job.inputPath] = {o.record.status, o.record.output, o.record.reason, o.record.warnings};
    };
    totals = bulk.run(events);
    naming = bulk.namingAfter();  // as a front end keeps them for its next run
    return outcomes;
  }

  // One run of the list as it is now, with one worker.
  void runList() {
    BulkRun bulk(plan(), {});
    runAll(bulk);
  }

  std::string at(const std::string& name) const { return (out / name).string(); }

  TempDir dir;
  fs::path in = dir / "in";
  fs::path out = dir / "out";
  BulkTotals totals;
  InputList inputs;
  NamingCounters naming = freshNamingCounters();
  PauseGate gate;  // lent to the runs, as the window lends its own
  BulkOptions gated() {
    BulkOptions options;
    options.pauseGate = &gate;
    return options;
  }
};

// Names that wait for the picture are claimed at the save: the first file
// keeps the name, the next is numbered, and its outcome says so.
TEST_F(BulkRunTest, NamesFoundAtTheSaveAreSeparatedToo) {
  settings().filenameMask = "%width%.%ext%";
  const std::string a = add("a.bmp", 10, 4), b = add("b.bmp", 10, 5), c = add("c.bmp", 12, 4);
  BulkRun bulk(plan(), {});
  auto outcomes = runAll(bulk);
  EXPECT_EQ(outcomes[a].output, at("10.jpg"));
  EXPECT_EQ(outcomes[b].output, at("10 (1).jpg"));
  EXPECT_EQ(outcomes[c].output, at("12.jpg"));
  EXPECT_TRUE(outcomes[a].warnings.empty());
  EXPECT_EQ(outcomes[b].warnings, std::vector<std::string>{b + " and " + a + " would both be saved as " + at("10.jpg") +
                                                           "; " + b + " is saved as " + at("10 (1).jpg")});
  EXPECT_TRUE(fs::exists(out / "10 (1).jpg"));
}

// A renamed output steps over the names other inputs of the list are
// planned to, and the run writes where the plan said; the clash warning
// names the file written, not the name the clash alone gave.
TEST_F(BulkRunTest, RenameStepsOverTheNamesOfTheList) {
  const std::string bmp = add("a.bmp"), dib = add("a.dib"), other = add("b.bmp");
  test::writeFile(out / "a.jpg", "old");
  test::writeFile(out / "a (1).jpg", "old");
  test::writeFile(out / "b.jpg", "old");
  BulkOptions options;
  options.exists = ExistsPolicy::Rename;
  BulkRun bulk(plan(), options);
  const std::vector<PlannedFile> rows = bulk.planned();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].output, at("a (2).jpg"));  // a.bmp: a.jpg and "a (1)" are there
  EXPECT_EQ(rows[1].output, at("a (1) (1).jpg"));  // a.dib: "a (1)" from the clash, and it is there
  EXPECT_EQ(rows[2].output, at("b (1).jpg"));
  const std::vector<std::string> warning = {dib + " and " + bmp + " would both be saved as " + at("a.jpg") + "; " +
                                            dib + " is saved as " + at("a (1) (1).jpg")};
  EXPECT_EQ(rows[1].warnings, warning);
  auto outcomes = runAll(bulk);
  EXPECT_EQ(outcomes[bmp].output, rows[0].output);
  EXPECT_EQ(outcomes[dib].output, rows[1].output);
  EXPECT_EQ(outcomes[other].output, rows[2].output);
  EXPECT_EQ(outcomes[dib].warnings, warning);
  EXPECT_EQ(test::readFile(out / "a.jpg"), "old");
  EXPECT_EQ(totals.converted, 3);
}

TEST_F(BulkRunTest, SkipAndFailLeaveTheFileThatIsThere) {
  for (ExistsPolicy policy : {ExistsPolicy::Skip, ExistsPolicy::Fail}) {
    const std::string a = add("a.bmp"), b = add("b.bmp");
    fs::remove(out / "b.jpg");
    test::writeFile(out / "a.jpg", "old");
    BulkOptions options;
    options.exists = policy;
    BulkRun bulk(plan(), options);
    auto outcomes = runAll(bulk);
    const FileStatus expected = policy == ExistsPolicy::Skip ? FileStatus::Skipped : FileStatus::Failed;
    EXPECT_EQ(outcomes[a].status, expected);
    EXPECT_EQ(outcomes[a].reason,
              "the output " + at("a.jpg") + (policy == ExistsPolicy::Skip ? " exists" : " exists already"));
    EXPECT_EQ(outcomes[b].status, FileStatus::Converted);
    EXPECT_EQ(test::readFile(out / "a.jpg"), "old");
  }
}

// make's rule: an output older than its bitmap is replaced, one as new or
// newer is left and its input skipped, a missing one is written.
TEST_F(BulkRunTest, UpdateReplacesOnlyOutputsOlderThanTheirBitmaps) {
  const std::string older = add("older.bmp"), newer = add("newer.bmp"), missing = add("missing.bmp");
  const auto now = fs::file_time_type::clock::now();
  for (const char* name : {"older", "newer"}) {
    test::writeFile(out / (std::string(name) + ".jpg"), "old");
    fs::last_write_time(in / (std::string(name) + ".bmp"), now - std::chrono::hours(1));
  }
  fs::last_write_time(out / "older.jpg", now - std::chrono::hours(2));
  fs::last_write_time(out / "newer.jpg", now - std::chrono::hours(1));
  BulkOptions options;
  options.exists = ExistsPolicy::Update;
  BulkRun bulk(plan(), options);
  auto outcomes = runAll(bulk);
  EXPECT_EQ(outcomes[older].status, FileStatus::Converted);
  EXPECT_EQ(outcomes[missing].status, FileStatus::Converted);
  EXPECT_EQ(outcomes[newer].status, FileStatus::Skipped);
  EXPECT_EQ(outcomes[newer].reason, "the output " + at("newer.jpg") + " is not older than its bitmap");
  EXPECT_EQ(test::readFile(out / "newer.jpg"), "old");
  EXPECT_NE(test::readFile(out / "older.jpg"), "old");
}

// "%n%" is the place in the list, also after a file that failed, and the
// counter goes on after the last converted place.
TEST_F(BulkRunTest, FileNumbersAreThePlacesInTheList) {
  settings().filenameMask = "%n%.%ext%";
  add("a.bmp");
  test::writeFile(in / "b.bmp", "BM damaged");
  inputs[(in / "b.bmp").string()] = "";
  add("c.bmp");
  add("d.bmp");
  naming.fileCounter = 7;
  BulkOptions options;
  options.jobs = 3;
  BulkRun bulk(plan(), options);
  runAll(bulk);
  EXPECT_TRUE(fs::exists(out / "00007.jpg"));
  EXPECT_FALSE(fs::exists(out / "00008.jpg"));
  EXPECT_TRUE(fs::exists(out / "00009.jpg"));
  EXPECT_TRUE(fs::exists(out / "00010.jpg"));
  EXPECT_EQ(naming.fileCounter, 11);
  EXPECT_EQ(totals.failed, 1);
}

// A stop during the first file lets it finish and starts no other.
TEST_F(BulkRunTest, AStopStartsNoNewFile) {
  for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp"}) add(name);
  BulkRun bulk(plan(), {});
  BulkEvents events;
  events.started = [&](const FileJob&) { bulk.stop(); };
  runAll(bulk, events);
  EXPECT_EQ(totals.converted, 1);
  EXPECT_EQ(totals.notStarted, 3);
  EXPECT_EQ(naming.fileCounter, 2);
}

TEST_F(BulkRunTest, AnEmptyListEndsAtOnce) {
  BulkRun bulk(plan(), {});
  int started = 0;
  BulkEvents events;
  events.started = [&](const FileJob&) { started += 1; };
  EXPECT_TRUE(runAll(bulk, events).empty());
  EXPECT_EQ(started, 0);
  EXPECT_EQ(totals.converted + totals.skipped + totals.failed + totals.notStarted, 0);
  EXPECT_TRUE(fs::is_empty(out));
  EXPECT_EQ(naming.fileCounter, 1);
}

// Files that cannot be read fail alone, each with its reason, and the files
// after them are converted.
TEST_F(BulkRunTest, BadFilesFailWithTheirReasonAndTheRunGoesOn) {
  std::string jpegBytes;
  {
    test::ImagePtr picture(test::makeColourImage(24));
    FreeImage_Save(FIF_JPEG, picture.get(), (dir / "real.jpg").c_str(), 0);
    jpegBytes = test::readFile(dir / "real.jpg");
  }
  test::BmpSpec spec;
  spec.width = 40;
  spec.height = 30;
  const std::string whole = test::makeBmp(spec);
  const std::vector<std::string> good = {add("a_good.bmp"), add("f_good.bmp")};
  const std::vector<std::string> bad = {addFile("b_empty.bmp", ""), addFile("c_jpeg.bmp", jpegBytes),
                                        addFile("d_truncated.bmp", whole.substr(0, whole.size() / 2)),
                                        addFile("e_text.bmp", "not a bitmap")};
  BulkRun bulk(plan(), {});
  auto outcomes = runAll(bulk);
  EXPECT_EQ(totals.converted, 2);
  EXPECT_EQ(totals.failed, 4);
  for (const std::string& input : good) {
    EXPECT_EQ(outcomes[input].status, FileStatus::Converted) << input;
    EXPECT_EQ(outcomes[input].reason, "") << input;
  }
  for (const std::string& input : bad) {
    EXPECT_EQ(outcomes[input].status, FileStatus::Failed) << input;
    EXPECT_NE(outcomes[input].reason, "") << input;
  }
  std::set<std::string> written;
  for (const auto& entry : fs::directory_iterator(out)) written.insert(entry.path().filename().string());
  EXPECT_EQ(written, (std::set<std::string>{"a_good.jpg", "f_good.jpg"}));
}

TEST_F(BulkRunTest, AnOutputNamingTheInputIsNotWritten) {
  const std::string input = add("same.bmp");
  const std::string before = test::readFile(input);
  settings().filenameMask = "%filename%.bmp";
  RunPlan intoInputs = plan();
  intoInputs.outputFolder = in.string() + "/";
  BulkRun bulk(intoInputs, {});
  auto outcomes = runAll(bulk);
  EXPECT_EQ(totals.converted, 0);
  EXPECT_NE(outcomes[input].status, FileStatus::Converted);
  EXPECT_EQ(test::readFile(input), before);
  EXPECT_EQ(naming.fileCounter, 1);
}

// A run waits for the disk only with --fsync: each file's data written out
// once, the flushes shared, and the last names flushed at the end.
TEST_F(BulkRunTest, OnlyAnFsyncRunWaitsForTheDisk) {
  for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp"}) add(name);
  DiskWaits before = diskWaits();
  runList();
  runList();  // replaces every output
  EXPECT_EQ(totals.converted, 4);
  EXPECT_EQ(diskWaits().writeOuts, before.writeOuts + 4);  // the replacements' only
  EXPECT_EQ(diskWaits().flushes, before.flushes);
  before = diskWaits();
  settings().fsync = 1;
  BulkOptions options;
  options.jobs = 4;
  BulkRun bulk(plan(), options);
  runAll(bulk);
  EXPECT_EQ(totals.converted, 4);
  EXPECT_EQ(diskWaits().writeOuts, before.writeOuts + 4);
  const long flushes = diskWaits().flushes - before.flushes;
  EXPECT_GE(flushes, 2);  // one at least for the data, one for the last names
  EXPECT_LE(flushes, 5);
}

TEST_F(BulkRunTest, TheFileCounterContinuesAcrossRuns) {
  settings().filenameMask = "%n%.%ext%";
  add("a.bmp");
  add("b.bmp");
  runList();
  EXPECT_EQ(totals.converted, 2);
  inputs.clear();
  add("c.bmp");
  runList();
  EXPECT_EQ(totals.converted, 1);
  EXPECT_TRUE(fs::exists(out / "00001.jpg"));
  EXPECT_TRUE(fs::exists(out / "00002.jpg"));
  EXPECT_TRUE(fs::exists(out / "00003.jpg"));
  EXPECT_EQ(naming.fileCounter, 4);
}

// The first file of a run takes the random number the last run left; a run
// that saved nothing leaves it as it was.
TEST_F(BulkRunTest, TheRandomNumberIsRenewedOnlyAfterASavedFile) {
  settings().filenameMask = "%filename%-%rnd%.%ext%";
  addFile("a_bad.bmp", "not a bitmap");
  naming.randomNumber = 0;  // outside 1..99999, so a renewal shows
  runList();
  EXPECT_EQ(totals.failed, 1);
  EXPECT_EQ(naming.randomNumber, 0);
  inputs.clear();
  add("b_good.bmp");
  runList();
  EXPECT_EQ(totals.converted, 1);
  EXPECT_TRUE(fs::exists(out / "b_good-00000.jpg"));
  EXPECT_GE(naming.randomNumber, 1);
  EXPECT_LE(naming.randomNumber, 99999);
}

TEST_F(BulkRunTest, TimeStampsFollowTheSetting) {
  const std::string input = add("a.bmp");
  const FileTime original{981173045, 123456789};  // 2001-02-03
  ASSERT_TRUE(setModificationTime(input, original));
  const std::string output = at("a.jpg");

  settings().fileTimestamp = 1;  // ORIGINAL
  runList();
  FileTime got;
  ASSERT_TRUE(readModificationTime(output, got));
  EXPECT_EQ(got.seconds, original.seconds);
  EXPECT_EQ(got.nanoseconds, original.nanoseconds);

  settings().fileTimestamp = 2;  // CUSTOM, a local date value
  settings().customTimestamp = dateValueFromTime(1262304000);
  runList();
  ASSERT_TRUE(readModificationTime(output, got));
  EXPECT_EQ(got.seconds, static_cast<std::int64_t>(timeFromDateValue(settings().customTimestamp)));

  settings().fileTimestamp = 0;  // CURRENT: the save's own time
  const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
  runList();
  ASSERT_TRUE(readModificationTime(output, got));
  EXPECT_GE(got.seconds, before);
}

// While the gate is closed the running file waits between its stages; a stop
// made then lets it finish and starts no other.
TEST_F(BulkRunTest, AFileHeldAtThePauseGateFinishesAfterAStop) {
  const std::string a = add("a.bmp");
  add("b.bmp");
  add("c.bmp");
  BulkRun bulk(plan(), gated());
  std::vector<std::string> started;  // written by the run's thread only
  BulkEvents events;
  events.started = [&](const FileJob& job) { started.push_back(job.inputPath); };
  gate.suspend();
  std::thread runner([&] { runAll(bulk, events); });
  while (!gate.waiting()) std::this_thread::yield();
  bulk.stop();
  gate.resume();
  runner.join();
  EXPECT_EQ(started, std::vector<std::string>{a});
  EXPECT_EQ(totals.converted, 1);
  EXPECT_EQ(totals.notStarted, 2);
  EXPECT_TRUE(fs::exists(out / "a.jpg"));
  EXPECT_FALSE(fs::exists(out / "b.jpg"));
}

// A worker that finished a file while the gate was closed takes no other
// until it opens; a stop made then leaves the rest unstarted.
TEST_F(BulkRunTest, NoFileStartsWhileThePauseGateIsClosed) {
  const std::string a = add("a.bmp");
  add("b.bmp");
  BulkRun bulk(plan(), gated());
  std::vector<std::string> started;  // written by the run's thread only
  BulkEvents events;
  events.started = [&](const FileJob& job) { started.push_back(job.inputPath); };
  events.finished = [this](const FileOutcome&) { gate.suspend(); };  // as the stop question does
  std::thread runner([&] { totals = bulk.run(events); });
  while (!gate.waiting()) std::this_thread::yield();
  EXPECT_EQ(started, std::vector<std::string>{a});
  bulk.stop();
  gate.resume();
  runner.join();
  EXPECT_EQ(started, std::vector<std::string>{a});
  EXPECT_EQ(totals.converted, 1);
  EXPECT_EQ(totals.notStarted, 1);
}

// Without an output folder of its own, each file goes beside its input and
// its relative folder is not added again.
TEST_F(BulkRunTest, OutputsBesideTheInputs) {
  fs::create_directories(in / "sub");
  test::writeBmp(in / "sub/x.bmp", {});
  inputs[(in / "sub/x.bmp").string()] = "sub/";
  add("y.bmp");
  BulkOptions options;
  options.besideInputs = true;
  BulkRun bulk(plan(), options);
  runAll(bulk);
  EXPECT_TRUE(fs::exists(in / "sub/x.jpg"));
  EXPECT_TRUE(fs::exists(in / "y.jpg"));
  EXPECT_FALSE(fs::exists(in / "sub/sub"));
  EXPECT_TRUE(fs::is_empty(out));
}

}  // namespace
}  // namespace tarvex
