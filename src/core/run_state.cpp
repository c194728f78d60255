#include "core/run_state.h"

#include <utility>

#include "core/formats.h"
#include "core/random.h"
#include "core/settings.h"
#include "platform/console.h"
#include "platform/paths.h"

namespace tarvex {

RunState& runState() {
  static RunState state;
  return state;
}

InputList& inputList() {
  static InputList list;
  return list;
}

void noteFailure(RunState& run, std::string reason) {
  if (run.failureReason.empty()) run.failureReason = std::move(reason);
}

void warnAboutFile(const RunState& run, const std::string& text) {
  if (run.showWarnings) writeErrorLine("tarvex: " + run.inputPath + ": " + text);
}

void resetWorkState() {
  AppState& app = appState();
  app.programFolder = programFolder();
  app.inputGiven = false;
  app.rebuildRequest = 0;
  app.preferencesStartPage = 0;

  RunState& run = runState();
  run.randomNumber = randomNumber(1, 99999);
  run.fileCounter = 1;

  app.inputFormat.clear();
  app.inputPath.clear();
  app.baseInputFolder.clear();
  app.outputFolder.clear();
  app.conversionType.clear();
  run.inputPath.clear();
  run.relativeFolder.clear();
  run.outputFolder.clear();
  run.outputPath.clear();
  run.failureReason.clear();
  run.explainFailures = false;
  run.showWarnings = false;
  run.formatKey.clear();
  run.formatId = 0;
  run.targetDepth = 0;
  run.saveFlags = 0;
  run.inputDepth = 0;
  run.inputPixels = 0;
  run.inputGrey = false;
  run.autoDepth = false;

  inputList().clear();
  rebuildInputFileExtensions();
}

}  // namespace tarvex
