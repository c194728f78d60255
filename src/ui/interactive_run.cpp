#include "ui/interactive_run.h"

#include <QComboBox>
#include <QLineEdit>

#include "core/input_files.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/text.h"
#include "engine/draw_module.h"
#include "engine/run_plan.h"
#include "i18n/catalogue.h"
#include "ui/main_window.h"
#include "ui/messages.h"

namespace tarvex {

namespace {

// Values of "Do Watermark".
constexpr int kTextWatermark = 1;

std::string trimmed(const QString& text) { return std::string(trimBlanks(text.toUtf8().toStdString())); }

// A failed check: "Conversion stopped" in the status bar and the message.
void refuse(MainWindow& window, RunProblem problem, const std::string& outputFolder) {
  struct Message {
    RunProblem problem;
    std::string_view key;
  };
  static constexpr Message kMessages[] = {
      {RunProblem::EmptyInput, "Empty input files"},
      {RunProblem::EmptyOutputFolder, "Empty output folder"},
      {RunProblem::InvalidOutputFolder, "Invalid output folder"},
      {RunProblem::InvalidWidth, "Invalid width"},
      {RunProblem::InvalidHeight, "Invalid height"},
      {RunProblem::InvalidWatermarkFont, "Invalid watermark font"},
      {RunProblem::EmptyWatermarkImage, "Empty watermark image"},
      {RunProblem::InvalidWatermarkImage, "Invalid watermark image"},
  };
  std::string_view key;
  for (const Message& message : kMessages)
    if (message.problem == problem) key = message.key;
  // The one value a message names: the folder, the font or the picture.
  std::string s1;
  if (problem == RunProblem::InvalidOutputFolder) s1 = outputFolder;
  if (problem == RunProblem::InvalidWatermarkFont) s1 = settings().font;
  if (problem == RunProblem::InvalidWatermarkImage) s1 = settings().image;
  window.setStatusText(toQString(LookupText("Msg", "Conversion is not complete")));
  ShowError(FormatText(LookupText("Msg", key), s1));
}

// The checks of the Convert command in their order; the output folder gets
// its final "/".
RunProblem checkRun(std::string& outputFolder) {
  const ConversionSettings& s = settings();
  RunProblem problem = checkInputs();
  if (problem == RunProblem::None) problem = checkOutputFolder(outputFolder);
  if (problem == RunProblem::None) problem = checkResizeSides(s);
  if (problem == RunProblem::None) problem = checkWatermarkSource(s);
  return problem;
}

}  // namespace

std::optional<RunOutcome> startInteractiveRun(MainWindow& window) {
  const std::string inputPath = trimmed(window.inputText());
  appState().inputPath = inputPath;
  // A path that does not exist passes when its extension fits; the worker
  // then counts it as not converted.
  importInput(inputPath);
  std::string outputFolder = trimmed(window.outputFolderText());
  const std::string formatKey = window.selectedFormatKey();

  window.setStatusText(toQString(LookupText("General", "Preparing")));
  if (RunProblem problem = checkRun(outputFolder); problem != RunProblem::None) {
    refuse(window, problem, outputFolder);
    return std::nullopt;
  }

  RunPlan plan = planRun(settings(), formatKey, outputFolder, RunVoice{});
  if (AddRecentOutputFolder(outputFolder)) window.refreshOutputFolderBox();

  window.setStatusText(toQString(LookupText("General", "Converting")));
  const int total = static_cast<int>(plan.inputs.size());
  RunOutcome outcome = ProgressWindow(window, total).run(std::move(plan));
  if (settings().doWatermark == kTextWatermark) releaseWatermarkFont();
  return outcome;
}

}  // namespace tarvex
