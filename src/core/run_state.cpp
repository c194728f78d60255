#include "core/run_state.h"

#include <utility>

#include "core/formats.h"
#include "core/random.h"
#include "platform/console.h"
#include "platform/paths.h"

namespace tarvex {

NamingCounters& namingCounters() {
  static NamingCounters counters;
  return counters;
}

InputList& inputList() {
  static InputList list;
  return list;
}

void noteFailure(FileJob& job, std::string reason) {
  if (job.failureReason.empty()) job.failureReason = std::move(reason);
}

void warnAboutFile(const RunPlan& plan, const FileJob& job, const std::string& text) {
  if (plan.showWarnings) writeErrorLine("tarvex: " + job.inputPath + ": " + text);
}

void resetWorkState() {
  AppState& app = appState();
  app.programFolder = programFolder();
  app.inputGiven = false;
  app.rebuildRequest = 0;
  app.preferencesStartPage = 0;

  NamingCounters& counters = namingCounters();
  counters.randomNumber = randomNumber(1, 99999);
  counters.fileCounter = 1;

  app.inputFormat.clear();
  app.inputPath.clear();
  app.baseInputFolder.clear();
  app.outputFolder.clear();
  app.conversionType.clear();

  inputList().clear();
  rebuildInputFileExtensions();
}

}  // namespace tarvex
