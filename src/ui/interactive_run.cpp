#include "ui/interactive_run.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include "core/input_files.h"
#include "core/input_gathering.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "core/text.h"
#include "engine/draw_module.h"
#include "engine/run_plan.h"
#include "i18n/catalogue.h"
#include "platform/folder_tree.h"
#include "platform/paths.h"
#include "ui/list_run.h"
#include "ui/main_window.h"
#include "ui/messages.h"

namespace tarvex {

namespace {

// Values of "Do Watermark".
constexpr int kTextWatermark = 1;

std::string trimmed(const QString& text) { return std::string(trimBlanks(text.toUtf8().toStdString())); }

// A failed check: "Conversion stopped" in the status bar and the message.
void refuse(MainWindow& window, std::string_view key, const std::string& s1) {
  window.setStatusText(toQString(LookupText("Msg", "Conversion is not complete")));
  ShowError(FormatText(LookupText("Msg", key), s1));
}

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
  refuse(window, key, s1);
}

// The inputs of a run of many files: the folder's tree or the several paths,
// listed away from the window's thread.
struct ListedInputs {
  std::vector<FailedFile> notAdded;  // inputs that added nothing, with why
  std::string emptyFolder;           // the one folder given, when it holds no bitmap
};

ListedInputs listInputs(const QStringList& given) {
  std::vector<InputSource> sources;
  for (const QString& path : given) sources.push_back({InputSourceKind::Path, trimmed(path)});
  QApplication::setOverrideCursor(Qt::BusyCursor);
  GatheredInputs gathered = listInputsInBackground(sources);
  QApplication::restoreOverrideCursor();
  ListedInputs listed;
  for (InputProblem& problem : gathered.problems) listed.notAdded.push_back({problem.path, problem.reason});
  if (gathered.files.empty() && sources.size() == 1) listed.emptyFolder = withTrailingSlash(fullInputPath(sources[0].text));
  inputList() = std::move(gathered.files);
  return listed;
}

// A run of many files makes its missing output folder, as the console does.
// One the user typed or picked is made only after a question, so a slip of
// the keyboard leaves no stray tree. False when the user said No.
bool makeOutputFolder(MainWindow& window, const std::string& folder) {
  // A relative or empty path, or anything already there: the checks speak.
  if (!folder.starts_with('/') || fileExists(folder)) return true;
  const std::string missing = withTrailingSlash(folder);
  if (!window.outputFolderProposed() &&
      !askYesNo(&window, "Warning", "Ask create output folder", QMessageBox::Question, missing))
    return false;
  createMissingFolders(missing);  // when it fails, the check says "Invalid output folder"
  return true;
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
  const QStringList given = window.inputPaths();
  const std::string inputPath = given.isEmpty() ? std::string() : trimmed(given.front());
  appState().inputPath = inputPath;
  const bool manyFiles = given.size() > 1 || isFolder(inputPath);
  window.setStatusText(toQString(LookupText("General", "Preparing")));
  ListedInputs listed;
  if (manyFiles) {
    listed = listInputs(given);
  } else {
    // A path that does not exist passes when its extension fits; the worker
    // then counts it as not converted.
    importInput(inputPath);
  }
  window.followInput();  // a typed input may have changed since the folder was proposed
  std::string outputFolder = trimmed(window.outputFolderText());
  const std::string formatKey = window.selectedFormatKey();
  if (manyFiles && checkInputs() == RunProblem::None && !makeOutputFolder(window, outputFolder)) {
    window.setStatusText(toQString(LookupText("Msg", "Conversion is not complete")));
    return std::nullopt;
  }

  if (RunProblem problem = checkRun(outputFolder); problem != RunProblem::None) {
    if (problem == RunProblem::EmptyInput && !listed.emptyFolder.empty())
      refuse(window, "Empty folder", listed.emptyFolder);
    else
      refuse(window, problem, outputFolder);
    return std::nullopt;
  }

  RunPlan plan = planRun(settings(), formatKey, outputFolder, RunVoice{});
  if (AddRecentOutputFolder(outputFolder)) window.refreshOutputFolderBox();

  window.setStatusText(toQString(LookupText("General", "Converting")));
  const int total = static_cast<int>(plan.inputs.size());
  ProgressWindow progress(window, total, manyFiles);
  progress.setNotAdded(std::move(listed.notAdded));
  RunOutcome outcome = progress.run(std::move(plan), existsPolicyOf(settings().existsPolicy));
  if (settings().doWatermark == kTextWatermark) releaseWatermarkFont();
  return outcome;
}

}  // namespace tarvex
