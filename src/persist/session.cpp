#include "persist/session.h"

#include "core/formats.h"
#include "platform/paths.h"

namespace tarvex {

ConversionSettings& settings() {
  static ConversionSettings record;
  return record;
}

AppState& appState() {
  static AppState state;
  return state;
}

void applyDefaults(bool consoleMode) { applyDefaults(settings(), consoleMode); }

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
