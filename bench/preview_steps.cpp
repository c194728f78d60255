// What bench/preview.sh measures inside one process, offscreen:
//   change BITMAP ROUNDS   ms from a setting change to the new after view,
//                          one line per round: "settled MS" (the full-size
//                          pass of the last change done) and "busy MS" (a
//                          change while that pass runs)
//   bulk FOLDER OUT open|closed   files/s of a bulk run of FOLDER, with a
//                          Preview window of a file open and idle, or none
#include "gfx/image_sets.h"  // before Qt: its "slots" macro

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/formats.h"
#include "core/input_gathering.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "engine/run/bulk_run.h"
#include "engine/run/run_plan.h"
#include "engine/run/worker.h"
#include "i18n/catalogue.h"
#include "persist/session.h"
#include "ui/preview_window.h"

using namespace tarvex;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void waitUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// The milliseconds until the after view shows a new picture.
double timeChange(PreviewWindow& window, const ConversionSettings& s) {
  const qint64 shown = window.afterView()->picture().cacheKey();
  const Clock::time_point start = Clock::now();
  window.setSettings(s);
  waitUntil([&] { return window.afterView()->picture().cacheKey() != shown; });
  return msSince(start);
}

int change(const char* bitmap, int rounds) {
  PreviewWindow window;
  window.setFormat("jpg");
  window.setSettings(settings());
  window.setInputs({QString::fromLocal8Bit(bitmap)});
  window.show();
  waitUntil([&] { return !window.working(); });
  ConversionSettings s = settings();
  s.doImageColorCorrection = 1;
  for (int round = 0; round < rounds; ++round) {
    s.imageInvert = !s.imageInvert;
    s.imageBrightness = round % 2 ? 10 : -10;
    const double settled = timeChange(window, s);
    // Past the settling time the full-size pass has begun: change again.
    const Clock::time_point wait = Clock::now();
    waitUntil([&] { return msSince(wait) > 400; });
    s.imageInvert = !s.imageInvert;
    const double busy = timeChange(window, s);
    std::printf("settled %.1f\nbusy %.1f\n", settled, busy);
    waitUntil([&] { return !window.working(); });
  }
  return 0;
}

int bulk(const char* folder, const char* out, bool open) {
  std::unique_ptr<PreviewWindow> window;
  if (open) {
    window = std::make_unique<PreviewWindow>();
    window->setFormat("jpg");
    window->setSettings(settings());
    window->setInputs({QString::fromLocal8Bit(folder)});
    window->show();
    waitUntil([&] { return !window->working(); });
  }
  RunRequest request;
  request.inputs = gatherInputs({{InputSourceKind::Path, folder}}).files;
  request.settings = settings();
  request.formatKey = "jpg";
  request.outputFolder = out;
  request.naming = freshNamingCounters();
  const RunPlan plan = planRun(request).plan;
  BulkRun run(plan, machinePoolOptions());
  const Clock::time_point start = Clock::now();
  const BulkTotals totals = run.run({});
  std::printf("%.3f\n", totals.converted / (msSince(start) / 1000));
  return totals.converted > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  LoadCatalogue();
  initialiseImageLibrary();
  applyDefaults(false);
  buildOutputFormats();
  buildInputFormats();
  resetWorkState();
  if (argc == 4 && !std::strcmp(argv[1], "change")) return change(argv[2], std::atoi(argv[3]));
  if (argc == 5 && !std::strcmp(argv[1], "bulk")) return bulk(argv[2], argv[3], !std::strcmp(argv[4], "open"));
  std::fprintf(stderr, "usage: %s change BITMAP ROUNDS | bulk FOLDER OUT open|closed\n", argv[0]);
  return 2;
}
