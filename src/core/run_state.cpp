#include "core/run_state.h"

#include <utility>

#include "core/formats.h"
#include "core/random.h"
#include "platform/paths.h"

namespace tarvex {

NamingCounters freshNamingCounters() { return NamingCounters{1, randomNumber(1, 99999)}; }

void noteFailure(FileJob& job, std::string reason) {
  if (job.failureReason.empty()) job.failureReason = std::move(reason);
}

void warnAboutFile(FileJob& job, std::string text) { job.losses.push_back(std::move(text)); }

void resetWorkState() {
  AppState& app = appState();
  app.programFolder = programFolder();
  app.inputGiven = false;
  app.rebuildRequest = 0;
  app.preferencesStartPage = 0;

  app.inputFormat.clear();
  app.inputPath.clear();
  app.baseInputFolder.clear();
  app.outputFolder.clear();
  app.conversionType.clear();
  rebuildInputFileExtensions();
}

}  // namespace tarvex
