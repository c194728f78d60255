#include "ui/interactive_run.h"

#include <QComboBox>
#include <QLineEdit>

#include "core/formats.h"
#include "core/input_files.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/text.h"
#include "engine/draw_module.h"
#include "i18n/catalogue.h"
#include "platform/paths.h"
#include "ui/main_window.h"
#include "ui/messages.h"

namespace tarvex {

namespace {

// Values of "Do Watermark".
constexpr int kTextWatermark = 1;
constexpr int kImageWatermark = 2;

std::string trimmed(const QString& text) { return std::string(trimBlanks(text.toUtf8().toStdString())); }

// A failed check: "Conversion stopped" in the status bar and the message.
bool refuse(MainWindow& window, const std::string& message) {
  window.setStatusText(toQString(LookupText("Msg", "Conversion is not complete")));
  ShowError(message);
  return false;
}
bool refuseKey(MainWindow& window, std::string_view key, std::string_view s1 = {}) {
  return refuse(window, FormatText(LookupText("Msg", key), s1));
}

// The per-format depth setting ("JPG BPP", ...).
int depthSetting(const std::string& key) {
  const SettingDescriptor* row = findSetting("Output", toUpperAscii(key) + " BPP");
  return row ? static_cast<int>(parseLenientInteger(settingToText(settings(), *row))) : 0;
}

bool checkResize(MainWindow& window) {
  const ConversionSettings& s = settings();
  if (!s.doImageResize) return true;
  if (s.imageWidth == 0) return refuseKey(window, "Invalid width");
  if (s.imageHeight == 0) return refuseKey(window, "Invalid height");
  return true;
}

bool checkWatermark(MainWindow& window) {
  const ConversionSettings& s = settings();
  if (s.doWatermark == kTextWatermark) {
    if (!createWatermarkFont(s)) return refuseKey(window, "Invalid watermark font", s.font);
  } else if (s.doWatermark == kImageWatermark) {
    if (s.image.empty()) return refuseKey(window, "Empty watermark image");
    if (fileSize(s.image) <= 0) return refuseKey(window, "Invalid watermark image", s.image);
  }
  return true;
}

void setUpRun(const std::string& formatKey, const std::string& outputFolder) {
  RunState& run = runState();
  run.formatKey = formatKey;
  run.formatId = outputFormatId(formatKey);
  run.targetDepth = depthSetting(formatKey);
  run.saveFlags = saveFlags(formatKey, settings());
  run.autoDepth = run.targetDepth == 0;
  run.outputFolder = outputFolder;
  run.debugMode = false;
  run.explainFailures = false;
}

}  // namespace

std::optional<RunOutcome> startInteractiveRun(MainWindow& window) {
  const std::string inputPath = trimmed(window.inputText());
  appState().inputPath = inputPath;
  inputList().clear();
  // A path that does not exist passes when its extension fits; the worker
  // then counts it as not converted.
  if (fileSize(inputPath) != 0 && IsAcceptedExtension(toLowerAscii(extensionPart(inputPath))))
    inputList()[inputPath] = "";
  std::string outputFolder = trimmed(window.outputFolderText());
  const std::string formatKey = window.selectedFormatKey();

  window.setStatusText(toQString(LookupText("General", "Preparing")));
  if (inputList().empty()) return refuseKey(window, "Empty input files"), std::nullopt;
  if (outputFolder.empty()) return refuseKey(window, "Empty output folder"), std::nullopt;
  outputFolder = withTrailingSlash(outputFolder);
  if (!isFolder(outputFolder)) return refuseKey(window, "Invalid output folder", outputFolder), std::nullopt;
  if (!checkResize(window) || !checkWatermark(window)) return std::nullopt;

  setUpRun(formatKey, outputFolder);
  if (AddRecentOutputFolder(outputFolder)) window.refreshOutputFolderBox();

  window.setStatusText(toQString(LookupText("General", "Converting")));
  RunOutcome outcome = ProgressWindow(window, static_cast<int>(inputList().size())).run();
  if (settings().doWatermark == kTextWatermark) releaseWatermarkFont();
  return outcome;
}

}  // namespace tarvex
